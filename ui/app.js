'use strict';
document.body.dataset.shell = typeof window.shell === 'object' ? 'ready' : 'missing';
