'use strict';
// Records what the tests look at afterwards.
window.seen = {shellAtStart: typeof window.shell === 'object', progress: []};
window.shell.listen('progress', (payload) => window.seen.progress.push(payload)).then(() => {
  document.body.dataset.ready = 'yes';
});
