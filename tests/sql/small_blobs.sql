-- Schema and data of small_blobs_8k.fdb: BLOBs small enough that every one
-- stays on a data page, so the statistics count them (Blobs: 8000, total
-- length: 9600000) but no BLOB page ("blob pages: 0"), and a table's data
-- pages already hold all of their bytes.
--
-- scripts/prepare_test_databases.sh runs this file with isql-fb after its own
-- "set names utf8; create database '...' page_size 8192 default character set utf8;".
-- Everything is generated, nothing random; the end of this file refuses to
-- finish when the figures below do not hold.
--
-- NOTAS: 8000 rows, ID 0..7999.
--   XML, text BLOB: 1200 bytes each, "<nota id=NNNN>" followed by a repeated
--     filler: 8000 values, 9600000 bytes.
-- CLIENTES: 500 rows without BLOB columns, ID 0..499, one index on CIDADE.

create table notas (
  id integer not null primary key,
  xml blob sub_type text
);

create table clientes (
  id integer not null primary key,
  nome varchar(60) not null,
  cidade varchar(30) not null
);
create index idx_clientes_cidade on clientes (cidade);

create exception fixture_check 'test database check failed';
commit;

set term ^;

execute block as
  declare i integer = 0;
begin
  while (i < 8000) do
  begin
    insert into notas (id, xml)
    values (:i, rpad('<nota id=' || :i || '>', 1200, '<item>produto</item>'));
    i = i + 1;
  end
  i = 0;
  while (i < 500) do
  begin
    insert into clientes (id, nome, cidade)
    values (:i, 'cliente ' || :i, decode(mod(:i, 4), 0, 'Recife', 1, 'Natal', 2, 'Belém', 'Manaus'));
    i = i + 1;
  end
end^

execute block as
begin
  if ((select count(xml) || '/' || sum(octet_length(xml)) from notas) <> '8000/9600000') then
    exception fixture_check 'NOTAS.XML figures differ from the comment';
  if ((select count(*) from clientes) <> 500) then
    exception fixture_check 'CLIENTES figures differ from the comment';
end^

set term ;^
drop exception fixture_check;
commit;
