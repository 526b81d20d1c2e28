-- Schema and data of the benchmark database (about 500 MB of 8 KiB pages per
-- unit of scale, most of it BLOBs). make_bench_database (bench/selftest/lib.sh)
-- runs this with isql-fb after its own "create database", with the scale S (a
-- whole number, 1 when not set) in the session's context variable SCALE:
-- every row count below is multiplied by S. Everything is generated, nothing
-- random.
--
-- Every value is at least 300 bytes long, so the duplicate scan's slice
-- (24 bytes from byte 200) is never empty and every value counts as a sampled
-- row. Within one column the slices differ between rows, since each value
-- repeats a pattern that holds the row's id.
--
-- DOCUMENTOS: 16000 S rows; CORPO text BLOB, 4000..15999 bytes;
--   RESUMO text BLOB, 300..1299 bytes.
-- ANEXOS: 1500 S rows; DADOS binary BLOB, 40000..79999 bytes (several pages).
-- ARQUIVO: 7000 S rows; COPIA binary BLOB, a copy of DOCUMENTOS.CORPO of
--   ids 1..7000 S: content shared between two columns.
-- NOTAS: 150000 S rows; TEXTO text BLOB, 300..899 bytes; an index with many
--   duplicates on TIPO.

create table documentos (
  id integer not null primary key,
  titulo varchar(80) not null,
  corpo blob sub_type text,
  resumo blob sub_type text
);

create table anexos (
  id integer not null primary key,
  documento integer not null,
  dados blob sub_type binary
);

create table arquivo (
  id integer not null primary key,
  copia blob sub_type binary
);

create table notas (
  id integer not null primary key,
  tipo varchar(12) not null,
  texto blob sub_type text
);
create index idx_notas_tipo on notas (tipo);
commit;

set term ^;

execute block as
  declare scale integer;
  declare i integer = 1;
  declare n integer;
  declare corpo blob sub_type text;
begin
  scale = cast(coalesce(rdb$get_context('USER_SESSION', 'SCALE'), '1') as integer);
  while (i <= 16000 * scale) do
  begin
    n = 4000 + mod(i * 7919, 12000);
    corpo = rpad('', minvalue(n, 8000), 'documento ' || i || ' / ');
    if (n > 8000) then
      corpo = corpo || rpad('', n - 8000, 'continua ' || i || ' / ');
    insert into documentos (id, titulo, corpo, resumo)
    values (:i, 'documento ' || :i, :corpo,
            rpad('', 300 + mod(:i * 31, 1000), 'resumo do documento ' || :i || '; '));
    i = i + 1;
  end
end^

execute block as
  declare scale integer;
  declare i integer = 1;
  declare n integer;
  declare k integer;
  declare dados blob sub_type binary;
begin
  scale = cast(coalesce(rdb$get_context('USER_SESSION', 'SCALE'), '1') as integer);
  while (i <= 1500 * scale) do
  begin
    n = 40000 + mod(i * 104729, 40000);
    dados = rpad('', 20000, 'anexo ' || i || ' parte 1 | ');
    k = 2;
    while (n - 20000 * (k - 1) > 20000) do
    begin
      dados = dados || rpad('', 20000, 'anexo ' || i || ' parte ' || k || ' | ');
      k = k + 1;
    end
    dados = dados || rpad('', n - 20000 * (k - 1), 'fim do anexo ' || i || ' | ');
    insert into anexos (id, documento, dados) values (:i, mod(:i, 16000) + 1, :dados);
    i = i + 1;
  end
end^

execute block as
  declare scale integer;
  declare i integer = 1;
begin
  scale = cast(coalesce(rdb$get_context('USER_SESSION', 'SCALE'), '1') as integer);
  while (i <= 150000 * scale) do
  begin
    insert into notas (id, tipo, texto)
    values (:i, decode(mod(:i, 4), 0, 'LEMBRETE', 1, 'TAREFA', 2, 'AVISO', 'OUTRO'),
            rpad('', 300 + mod(:i * 13, 600), 'nota ' || :i || ' - '));
    i = i + 1;
  end
end^

set term ;^

insert into arquivo (id, copia) select id, corpo from documentos
  where id <= 7000 * cast(coalesce(rdb$get_context('USER_SESSION', 'SCALE'), '1') as integer);
commit;
