-- Schema and data of sample_4k.fdb, sample_8k.fdb and sample_16k.fdb.
--
-- scripts/prepare_test_databases.sh runs this file with isql-fb after its own
-- "set names utf8; create database '...' page_size N default character set utf8;",
-- so the same rows land in databases of 4096, 8192 and 16384-byte pages.
-- Everything is generated, nothing random: the figures below hold for every
-- page size, and the end of this file refuses to finish when they do not.
--
-- PEDIDOS: 20000 rows, SITUACAO cycles through 5 values.
--   IDX_PEDIDOS_SITUACAO: 20000 nodes, total dup 19995, max dup 3999.
--   Record versions left behind: 2500 in total, max versions 2
--   (ids divisible by 10 updated once, ids divisible by 40 a second time).
-- CONTRATOS: 30 rows, ID 1..30, 4 of them with record versions (ids divisible by 7).
--   TEXTO, text BLOB: ID * 3000 bytes of ASCII, 30 values, 1395000 bytes;
--     IDs 6 and up are larger than a 16384-byte page (largest 90000).
--   ANEXO, binary BLOB: ID * 2048 bytes cycling through all 256 byte values,
--     NULL where ID is divisible by 5: 24 values, 737280 bytes.
-- DOCUMENTOS: 100 rows, ID 1..100.
--   CONTEUDO, binary BLOB: 300 + 7 * ID bytes, "doc-NNNN|" repeated (NNNN = ID),
--     100 values, 65350 bytes. Any 24 bytes taken at one position differ between rows.
-- ARQUIVO_MORTO: 40 rows, COPIA, binary BLOB, a copy of DOCUMENTOS.CONTEUDO
--   of IDs 1..40: 40 values, 17740 bytes.
--   Shared content, sampling 24 bytes from byte 200: ARQUIVO_MORTO.COPIA has
--   40 of 40 values (100%) also in DOCUMENTOS.CONTEUDO, 17740 redundant bytes;
--   counted the other way, 40 of 100 (40%).
-- RASCUNHOS: no rows; CORPO, text BLOB.
-- Preço "Especial": 3 rows; "Descrição ""curta""" VARCHAR(40) and
--   "Observação ""longa""" text BLOB with 2 values of 29 and 0 bytes and one NULL.

create table pedidos (
  id integer not null primary key,
  situacao varchar(10) not null,
  nota varchar(60) not null
);
create index idx_pedidos_situacao on pedidos (situacao);

create table contratos (
  id integer not null primary key,
  revisao integer not null,
  texto blob sub_type text,
  anexo blob sub_type binary
);

create table documentos (
  id integer not null primary key,
  conteudo blob sub_type binary
);

create table arquivo_morto (
  id integer not null primary key,
  copia blob sub_type binary
);

create table rascunhos (
  id integer not null primary key,
  corpo blob sub_type text
);

create table "Preço ""Especial""" (
  id integer not null primary key,
  "Descrição ""curta""" varchar(40),
  "Observação ""longa""" blob sub_type text
);

create exception fixture_check 'test database check failed';
commit;

set term ^;

execute block as
  declare i integer = 0;
begin
  while (i < 20000) do
  begin
    insert into pedidos (id, situacao, nota)
    values (:i,
            decode(mod(:i, 5), 0, 'ABERTO', 1, 'PAGO', 2, 'ENVIADO', 3, 'ENTREGUE', 'CANCELADO'),
            'pedido ' || :i);
    i = i + 1;
  end
end^

-- Values are grown by doubling and then cut, so a 90000-byte value costs a
-- handful of concatenations.
execute block as
  declare i integer = 1;
  declare texto blob sub_type text;
  declare anexo blob sub_type binary;
  declare bytes varchar(256) character set octets = '';
  declare b integer = 0;
begin
  while (b < 256) do
  begin
    bytes = bytes || cast(ascii_char(b) as char(1) character set octets);
    b = b + 1;
  end
  while (i <= 30) do
  begin
    texto = 'Contrato ' || lpad(i, 2, '0') || ': o contratante paga em dia. ';
    while (octet_length(texto) < i * 3000) do
      texto = texto || texto;
    texto = substring(texto from 1 for i * 3000);
    anexo = null;
    if (mod(i, 5) <> 0) then
    begin
      anexo = bytes;
      while (octet_length(anexo) < i * 2048) do
        anexo = anexo || anexo;
      anexo = substring(anexo from 1 for i * 2048);
    end
    insert into contratos (id, revisao, texto, anexo) values (:i, 1, :texto, :anexo);
    i = i + 1;
  end
end^

execute block as
  declare i integer = 1;
  declare conteudo blob sub_type binary;
begin
  while (i <= 100) do
  begin
    conteudo = cast('doc-' || lpad(i, 4, '0') || '|' as varchar(9) character set octets);
    while (octet_length(conteudo) < 300 + 7 * i) do
      conteudo = conteudo || conteudo;
    conteudo = substring(conteudo from 1 for 300 + 7 * i);
    insert into documentos (id, conteudo) values (:i, :conteudo);
    i = i + 1;
  end
end^

set term ;^

insert into arquivo_morto (id, copia) select id, conteudo from documentos where id <= 40;

insert into "Preço ""Especial""" (id, "Descrição ""curta""", "Observação ""longa""")
values (1, 'café "forte"', 'observação com acentuação');
insert into "Preço ""Especial""" (id, "Descrição ""curta""", "Observação ""longa""")
values (2, 'pão', '');
insert into "Preço ""Especial""" (id, "Descrição ""curta""", "Observação ""longa""")
values (3, null, null);
commit;

set term ^;

execute block as
begin
  if ((select count(*) || '/' || sum(octet_length(texto)) || '/' || max(octet_length(texto))
       from contratos) <> '30/1395000/90000') then
    exception fixture_check 'CONTRATOS.TEXTO figures differ from the comment';
  if ((select count(anexo) || '/' || sum(octet_length(anexo)) from contratos) <> '24/737280') then
    exception fixture_check 'CONTRATOS.ANEXO figures differ from the comment';
  if ((select count(*) from contratos where anexo is not null
         and substring(anexo from 256 for 1) <> x'FF') <> 0) then
    exception fixture_check 'CONTRATOS.ANEXO does not hold the 256 byte values';
  if ((select count(*) || '/' || sum(octet_length(conteudo)) from documentos) <> '100/65350') then
    exception fixture_check 'DOCUMENTOS.CONTEUDO figures differ from the comment';
  if ((select count(*) || '/' || sum(octet_length(copia)) from arquivo_morto) <> '40/17740') then
    exception fixture_check 'ARQUIVO_MORTO.COPIA figures differ from the comment';
  if ((select count(*) from arquivo_morto a join documentos d on d.id = a.id
       where d.conteudo = a.copia) <> 40) then
    exception fixture_check 'ARQUIVO_MORTO.COPIA is not a copy of DOCUMENTOS.CONTEUDO';
  if ((select count(distinct cast(substring(conteudo from 200 for 24) as varchar(24) character set octets))
       from documentos) <> 100) then
    exception fixture_check 'DOCUMENTOS samples at position 200 are not distinct';
  if ((select count("Observação ""longa""") || '/' || sum(octet_length("Observação ""longa"""))
       from "Preço ""Especial""") <> '2/29') then
    exception fixture_check 'Preço "Especial" figures differ from the comment';
end^

set term ;^
drop exception fixture_check;
commit;

-- Record versions. The updates run in autonomous transactions while this
-- block's own snapshot transaction is still open, so the old versions are
-- still needed when each update commits and no garbage collector takes them
-- before the database is closed. Nothing reads these tables afterwards.
set term ^;

execute block as
begin
  in autonomous transaction do
    update pedidos set nota = nota || ' revisto' where mod(id, 10) = 0;
  in autonomous transaction do
    update pedidos set nota = nota || ' de novo' where mod(id, 40) = 0;
  in autonomous transaction do
    update contratos set revisao = 2 where mod(id, 7) = 0;
end^

set term ;^
commit;
