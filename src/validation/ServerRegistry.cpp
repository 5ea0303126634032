/*
 * Keeps the registry of validated cards (validadas) and their tickets (cartoes) in a PostgreSQL
 * database through libpq. Every connect, send and answer uses nonblocking calls and poll, so each
 * has a deadline and can be cut short through the m_cancel descriptor. connectToServer opens a
 * connection and compares the two tables in the catalog with the columns, rules and triggers the
 * program expects. It makes them in a database that has neither table, and refuses a database
 * whose tables differ. Named statements are prepared on a connection the first time they are used;
 * each write runs in a transaction of its own, through write or handledCards. A failure becomes a
 * DatasetError with English text and an operator message in Portuguese, chosen by its SQLSTATE in
 * refused or by lostConnection and giveUp. listen and takeChanges read the notices that the
 * tables' triggers send on every committed change.
 */
#include "ServerRegistry.h"

#include "Libpq.h"

#include "dataset/DatasetError.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QStringList>

#include <libpq-fe.h>

#include <cerrno>
#include <poll.h>

namespace bolaris {

namespace {

// Must match the channel named in the trigger function's pg_notify and in the LISTEN of listen();
// takeChanges counts only notices on it.
const char *const kChannel = "bolaris_registro";

// The tables, their keys and rules, and a trigger that tells the listening
// clients of every committed change. Run only in a database that lacks them.
const char *const kSchema[] = {
    "SELECT pg_advisory_xact_lock(4711090)",
    "CREATE TABLE IF NOT EXISTS validadas ("
    " serie char(1) NOT NULL CHECK (serie BETWEEN 'A' AND 'L'),"
    " numero integer NOT NULL CHECK (numero BETWEEN 1 AND 2000),"
    " PRIMARY KEY (serie, numero))",
    "CREATE TABLE IF NOT EXISTS cartoes ("
    " serie char(1) NOT NULL CHECK (serie BETWEEN 'A' AND 'L'),"
    " cartao integer NOT NULL CHECK (cartao BETWEEN 1 AND 12000),"
    " cartela integer NOT NULL CHECK (cartela = (cartao + 5) / 6),"
    " PRIMARY KEY (serie, cartao),"
    " FOREIGN KEY (serie, cartela) REFERENCES validadas (serie, numero) ON DELETE CASCADE)",
    "CREATE OR REPLACE FUNCTION bolaris_registro_changed() RETURNS trigger LANGUAGE plpgsql AS $$"
    " BEGIN PERFORM pg_notify('bolaris_registro', pg_backend_pid()::text); RETURN NULL; END $$",
    "CREATE OR REPLACE TRIGGER validadas_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON validadas"
    " FOR EACH STATEMENT EXECUTE FUNCTION bolaris_registro_changed()",
    "CREATE OR REPLACE TRIGGER cartoes_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON cartoes"
    " FOR EACH STATEMENT EXECUTE FUNCTION bolaris_registro_changed()",
};

// What the catalog says of the two tables: whether each is there and a plain
// table, its columns, its keys and rules (as the server writes them), and its triggers.
const char *const kCatalog =
    "SELECT n.name, c.relkind,"
    " (SELECT string_agg(a.attname || ' ' || format_type(a.atttypid, a.atttypmod)"
    "   || CASE WHEN a.attnotnull THEN ' not null' ELSE '' END, ', ' ORDER BY a.attnum)"
    "  FROM pg_attribute a WHERE a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped),"
    " (SELECT string_agg(pg_get_constraintdef(k.oid), '|') FROM pg_constraint k WHERE k.conrelid = c.oid),"
    " (SELECT string_agg(t.tgname, '|') FROM pg_trigger t WHERE t.tgrelid = c.oid AND NOT t.tgisinternal)"
    " FROM (VALUES (1, 'validadas'), (2, 'cartoes')) AS n(pos, name)"
    " LEFT JOIN pg_class c ON c.oid = to_regclass(n.name) ORDER BY n.pos";

// How a table must look in the output of the catalog query. columns must equal, letter for letter,
// the list that query builds from format_type with " not null" added.
struct TableRules {
    const char *name;
    const char *columns;
    const char *trigger;
    // Each key or rule, and what the operator is told is missing when it is.
    std::vector<std::pair<const char *, const char *>> constraints;
};

// The order must follow the VALUES positions of the catalog query: row i is compared with
// kTables[i]. Each rule is compared after plain(), and its text is what the fault list says is
// missing.
const TableRules kTables[] = {
    {"validadas",
     "serie character(1) not null, numero integer not null",
     "validadas_changed",
     {{"PRIMARY KEY (serie, numero)", "a chave de validadas (uma cartela só uma vez)"},
      {"CHECK (((serie >= 'A'::bpchar) AND (serie <= 'L'::bpchar)))", "a regra das séries de validadas (A a L)"},
      {"CHECK (((numero >= 1) AND (numero <= 2000)))", "a regra dos números de validadas (1 a 2000)"}}},
    {"cartoes",
     "serie character(1) not null, cartao integer not null, cartela integer not null",
     "cartoes_changed",
     {{"PRIMARY KEY (serie, cartao)", "a chave de cartoes (um cartão só uma vez)"},
      {"FOREIGN KEY (serie, cartela) REFERENCES validadas(serie, numero) ON DELETE CASCADE",
       "a ligação de cartoes com validadas (só cartões de cartelas validadas, apagados com a cartela)"},
      {"CHECK (((serie >= 'A'::bpchar) AND (serie <= 'L'::bpchar)))", "a regra das séries de cartoes (A a L)"},
      {"CHECK (((cartao >= 1) AND (cartao <= 12000)))", "a regra dos números de cartoes (1 a 12000)"},
      {"CHECK ((cartela = ((cartao + 5) / 6)))", "a regra da cartela de cada cartão"}}},
};

// The server writes a rule with more or fewer parentheses and blanks from version to version.
QString plain(QString text)
{
    // All parentheses and blanks go, on both sides of the comparison. For example, CHECK (((numero
    // >= 1) AND (numero <= 2000))) becomes CHECKnumero>=1ANDnumero<=2000.
    text.remove(QLatin1Char('(')).remove(QLatin1Char(')')).remove(QLatin1Char(' '));
    return text;
}

// The name is both the prepared statement's name on the server and the key sqlOf looks for.
struct Statement {
    const char *name;
    const char *sql;
};

// Prepared on a connection when first used, so that connecting parses none of
// them: parsing a write to a table takes a lock on it.
const Statement kStatements[] = {
    {"add_card", "INSERT INTO validadas (serie, numero) VALUES ($1, $2::integer)"},
    {"remove_card", "DELETE FROM validadas WHERE serie = $1 AND numero = $2::integer"},
    {"lock_cards", "LOCK TABLE validadas IN SHARE ROW EXCLUSIVE MODE"},
    {"toggle_cards",
     "WITH gone AS (DELETE FROM validadas WHERE serie = $1 AND numero BETWEEN $2::integer AND $3::integer"
     " RETURNING numero),"
     " added AS (INSERT INTO validadas (serie, numero) SELECT $1, g FROM generate_series($2::integer, $3::integer) g"
     " WHERE g NOT IN (SELECT numero FROM gone) RETURNING numero)"
     " SELECT numero, 1 FROM added UNION ALL SELECT numero, 0 FROM gone ORDER BY 1"},
    {"add_cards",
     "INSERT INTO validadas (serie, numero) SELECT $1, g FROM generate_series($2::integer, $3::integer) g"
     " WHERE g NOT IN (SELECT numero FROM validadas WHERE serie = $1) RETURNING numero, 1"},
    {"enter_range",
     "WITH gone AS (DELETE FROM validadas WHERE serie = $1 AND numero BETWEEN $2::integer AND $3::integer"
     " AND numero = ANY($4::integer[]) RETURNING numero),"
     " added AS (INSERT INTO validadas (serie, numero) SELECT $1, g FROM generate_series($2::integer, $3::integer) g"
     " WHERE g <> ALL($4::integer[])"
     " AND g NOT IN (SELECT numero FROM validadas WHERE serie = $1 AND numero BETWEEN $2::integer AND $3::integer)"
     " RETURNING numero)"
     " SELECT numero, 1 FROM added UNION ALL SELECT numero, 0 FROM gone ORDER BY 1"},
    {"sold_cards",
     "SELECT numero FROM validadas WHERE serie = $1 AND numero BETWEEN $2::integer AND $3::integer ORDER BY numero"},
    {"add_ticket", "INSERT INTO cartoes (serie, cartao, cartela) VALUES ($1, $2::integer, $3::integer)"},
    {"remove_ticket", "DELETE FROM cartoes WHERE serie = $1 AND cartao = $2::integer"},
    {"clear", "DELETE FROM validadas"},
    {"read_cards", "SELECT serie, numero FROM validadas ORDER BY serie, numero"},
    {"read_tickets", "SELECT serie, cartao, cartela FROM cartoes ORDER BY serie, cartao"},
    {"count", "SELECT (SELECT count(*) FROM validadas) + (SELECT count(*) FROM cartoes)"},
    {"lock_both", "LOCK TABLE validadas, cartoes IN EXCLUSIVE MODE"},
    {"fill_cards", "INSERT INTO validadas (serie, numero) SELECT * FROM unnest($1::text[], $2::integer[])"},
    {"fill_tickets",
     "INSERT INTO cartoes (serie, cartao, cartela) SELECT * FROM unnest($1::text[], $2::integer[], $3::integer[])"},
    {"begin", "BEGIN"},
    {"begin_snapshot", "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"},
    {"commit", "COMMIT"},
    {"rollback", "ROLLBACK"},
};

// A linear search of kStatements; a name not in the table gives null.
const char *sqlOf(const char *name)
{
    for (const Statement &s : kStatements)
        if (qstrcmp(s.name, name) == 0)
            return s.sql;
    return nullptr;
}

QByteArray number(int n) { return QByteArray::number(n); }

// A PostgreSQL array literal with the items unquoted: "A" and "B" give {A,B}, and no items give
// {}.
QByteArray array(const QStringList &items) { return '{' + items.join(QLatin1Char(',')).toUtf8() + '}'; }

// The SQLSTATE in a verbose message of the server ("FATAL:  3D000: ..."), in any of its languages.
QByteArray sqlstateIn(const QString &message)
{
    // The code follows the severity; unlike the severity it holds a digit.
    static const QRegularExpression code(QStringLiteral(":\\s+((?=[0-9A-Z]{0,4}[0-9])[0-9A-Z]{5}):\\s"));
    // A colon, blanks, five capitals or digits with at least one digit (the lookahead), then a
    // colon. In "FATAL:  3D000: ..." the word FATAL has no digit, so 3D000 is taken. With no match
    // the result is empty.
    return code.match(message).captured(1).toLatin1();
}

// Notices ("already exists, skipping") are not the operator's; and sending
// never blocks, so that a statement that cannot leave (a link that takes
// nothing more) is given up after the answer wait like one never answered.
void configure(PGconn *conn)
{
    // A processor that does nothing, so notices are not written anywhere.
    PQsetNoticeProcessor(conn, [](void *, const char *) {}, nullptr);
    // With the socket nonblocking, PQsend* hands over what it can, and answer() flushes the rest
    // under its deadline.
    PQsetnonblocking(conn, 1);
}

// libpq's own text of a failure, first line only (the lines after it, such
// as the server's source location, say nothing to a hall): a detail beside
// the program's words, never the message.
QString serverWords(const QString &libpqText)
{
    const QStringList lines = libpqText.trimmed().split(QLatin1Char('\n'));
    // split always gives at least one part, so first() is defined even for an empty text.
    return lines.first().simplified();
}

} // namespace

// Owns one PGresult and frees it once; a moved-from Result holds null, and PQclear takes null
// without harm. affected() reads PQcmdTuples, which is empty for commands that report no row
// count, so atoi gives 0 for them.
struct ServerRegistry::Result {
    PGresult *res = nullptr;
    ~Result() { PQclear(res); }
    Result(PGresult *r) : res(r) {}
    Result(Result &&o) noexcept : res(o.res) { o.res = nullptr; }
    Result(const Result &) = delete;
    QByteArray state() const { return PQresultErrorField(res, PG_DIAG_SQLSTATE); }
    bool ok() const
    {
        const ExecStatusType s = PQresultStatus(res);
        return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
    }
    int rows() const { return PQntuples(res); }
    int affected() const { return atoi(PQcmdTuples(res)); }
    QString text(int row, int col) const { return QString::fromUtf8(PQgetvalue(res, row, col)); }
    bool null(int row, int col) const { return PQgetisnull(res, row, col); }
    int integer(int row, int col) const { return atoi(PQgetvalue(res, row, col)); }
};

// Marks an entry: a failure inside it tells the operator that nothing was registered.
class ServerRegistry::Writing {
public:
    // Sets the flag for this scope and restores its earlier value, not false, so that an entry
    // nested in another leaves the flag set. told() and refused read it to add "nothing was
    // registered" and to pick "alterar" over "ler".
    explicit Writing(bool &flag) : m_flag(flag), m_was(flag) { m_flag = true; }
    ~Writing() { m_flag = m_was; }

private:
    bool &m_flag;
    bool m_was;
};

ServerRegistry::ServerRegistry(RegistryLocation location) : m_location(std::move(location)) {}

ServerRegistry::~ServerRegistry() { disconnectFromServer(); }

QString ServerRegistry::told(const QString &cause, bool transient) const
{
    // The cause finishes the sentence after the host, as in "O servidor ... (host) não pode ser
    // alcançado."
    QString text = tr("O servidor do registro de validação (%1) %2.").arg(m_location.host, cause);
    if (m_writing)
        text += tr(" Nada foi registrado.");
    if (transient)
        text += tr(" O programa volta a usar o servidor sozinho assim que ele responder.");
    return text;
}

QString ServerRegistry::unreachableText() const { return told(tr("não pode ser alcançado"), true); }

int ServerRegistry::waitFor(int fd, short events, int ms) const
{
    // A negative ms gives a timer that never expires, so remainingTime() is -1 and poll waits
    // without limit.
    const QDeadlineTimer deadline(ms);
    for (;;) {
        pollfd fds[2] = {{fd, events, 0}, {m_cancel, POLLIN, 0}};
        // The cancel descriptor is watched only when it is 0 or more. After EINTR the poll runs
        // again with the time left, not the full wait.
        const int ready = ::poll(fds, m_cancel >= 0 ? 2 : 1, int(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR)
            continue;
        // A cancel wins even when the socket is ready too: the result is -1 for cancelled, 0 for
        // timed out and 1 otherwise.
        if (m_cancel >= 0 && fds[1].revents)
            return -1;
        return ready == 0 ? 0 : 1; // a failed poll shows in the next libpq call
    }
}

void ServerRegistry::lostConnection(const QString &english)
{
    // The connection is dropped before the throw, so the next run() connects anew.
    disconnectFromServer();
    throw DatasetError(QStringLiteral("registry server %1:%2: %3").arg(m_location.host).arg(m_location.port).arg(english),
                       DatasetError::Kind::Unavailable, unreachableText())
        .withDetail(serverWords(english));
}

void ServerRegistry::giveUp(const char *what)
{
    // The server took the statement but sends no answer: a frozen machine, or
    // a link the system has not noticed is dead. Dropping the connection ends
    // its transaction on the server, so nothing uncommitted stays; only a
    // commit already sent may or may not have been done.
    const bool maybeDone = qstrcmp(what, "commit") == 0 && m_writing;
    // run() sends a beginning statement once more on a new connection only while this flag is
    // clear; send() clears it again for each statement.
    m_gaveUp = true; // a server that does not answer is not asked again at once
    disconnectFromServer();
    const QString english = QStringLiteral("registry server %1:%2: no answer to %3 within %4 ms")
                                .arg(m_location.host)
                                .arg(m_location.port)
                                .arg(QLatin1String(what))
                                .arg(m_answerWait);
    // Only a commit inside an entry gets the message that the operation may or may not have been
    // registered.
    if (!maybeDone)
        throw DatasetError(english, DatasetError::Kind::Unavailable, unreachableText());
    throw DatasetError(english, DatasetError::Kind::Unavailable,
                       tr("O servidor do registro de validação (%1) parou de responder enquanto confirmava "
                          "a operação: ela pode ter sido registrada ou não. Confira a lista quando o "
                          "servidor voltar; o programa volta a usar o servidor sozinho assim que ele "
                          "responder.")
                           .arg(m_location.host));
}

void ServerRegistry::refused(const QByteArray &sqlstate, const QString &english)
{
    // When the address names no user, libpq's user of the open connection is named instead.
    const QString user = m_location.user.isEmpty() && m_conn ? QString::fromUtf8(PQuser(m_conn)) : m_location.user;
    const QString database = m_location.database;
    // A transaction the refusal broke is ended by dropping the connection,
    // which can neither wait nor fail.
    if (m_conn && PQtransactionStatus(m_conn) != PQTRANS_IDLE)
        disconnectFromServer();
    QString cause;
    bool transient = true;
    DatasetError::Kind kind = DatasetError::Kind::Other;
    // The class of the SQLSTATE: 08 for connection failures, 23 for rule violations, 58 and XX for
    // internal errors.
    const QByteArray type = sqlstate.left(2);
    if (sqlstate == "53100") {
        cause = tr("não pôde gravar: o disco do servidor está cheio. Libere espaço nele");
    } else if (sqlstate == "55P03") {
        cause = tr("não pôde fazer a operação agora: o registro está ocupado por outra mesa, que pode ter "
                   "perdido a conexão no meio de uma operação (o servidor a libera em alguns segundos)");
    } else if (sqlstate == "57014") {
        cause = tr("não terminou a operação a tempo: o servidor está sobrecarregado");
    } else if (sqlstate == "40001" || sqlstate == "40P01") {
        cause = tr("desfez a operação por um conflito com outra mesa: tente de novo");
    } else if (sqlstate == "53200") {
        cause = tr("está sem memória");
    } else if (sqlstate == "53300" || sqlstate == "53000") {
        cause = tr("não aceita mais conexões: há conexões demais abertas nele");
    } else if (sqlstate == "25006") {
        cause = tr("só aceita leituras agora (banco somente leitura, ou um servidor réplica)");
    } else if (sqlstate == "3D000") {
        cause = tr("não tem o banco %1: confira o endereço do registro").arg(database);
        transient = false;
    } else if (sqlstate == "28000") {
        cause = tr("não aceita o usuário %1 deste computador no banco %2: confira o usuário no endereço "
                   "do registro e o arquivo pg_hba.conf do servidor")
                    .arg(user, database);
        transient = false;
    } else if (sqlstate == "42501" && m_makingTables) {
        cause = tr("não deixa o usuário %1 criar as tabelas do registro no banco %2 (sem permissão no "
                   "esquema public): crie o banco com esse usuário como dono (createdb --owner %1 %2) "
                   "ou dê a ele essa permissão")
                    .arg(user, database);
        transient = false;
    } else if (sqlstate == "42501") {
        cause = tr("não deixa o usuário %1 %2 o registro no banco %3 (sem permissão nas tabelas "
                   "validadas e cartoes)")
                    .arg(user, m_writing ? tr("alterar") : tr("ler"), database);
        transient = false;
    } else if (sqlstate == "42P01" || sqlstate == "42703") {
        cause = tr("não tem mais as tabelas do registro no banco %1 como o programa as fez (foram "
                   "apagadas ou alteradas)")
                    .arg(database);
        transient = false;
        // The table check runs in connectToServer, so dropping the connection here makes the next
        // operation check the tables again.
        disconnectFromServer(); // they are checked again at the next connection
    } else if (type == "08" || sqlstate.startsWith("57P")) {
        // lostConnection throws itself, with kind Unavailable, so the throw below is not reached
        // on this path.
        lostConnection(english); // shut down, restarting, or the link broke
    } else if (type == "58" || type == "XX") {
        cause = tr("teve um erro interno (código %1)").arg(QString::fromLatin1(sqlstate));
    } else if (type == "23") {
        cause = tr("recusou os dados por uma regra das tabelas (código %1)").arg(QString::fromLatin1(sqlstate));
        transient = false;
    } else {
        cause = tr("recusou a operação (código %1)")
                    .arg(sqlstate.isEmpty() ? tr("desconhecido") : QString::fromLatin1(sqlstate));
    }
    // Refusals keep kind Other, so run() never retries them on a new connection.
    throw DatasetError(QStringLiteral("registry server %1:%2: %3").arg(m_location.host).arg(m_location.port).arg(english.trimmed()),
                       kind, told(cause, transient))
        .withDetail(serverWords(english));
}

void ServerRegistry::failWith(const Result &r)
{
    const QString english = QString::fromUtf8(m_conn ? PQresultErrorMessage(r.res) : "no connection");
    // A failed result on a broken connection is treated as a lost link, whatever its SQLSTATE.
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK)
        lostConnection(english);
    refused(r.state(), english);
}

PGconn *ServerRegistry::open()
{
    if (!m_location.isValid())
        throw DatasetError(m_location.error, DatasetError::Kind::Unavailable,
                           tr("O endereço do registro não é válido: %1. A forma é "
                              "postgresql://USUÁRIO@SERVIDOR:PORTA/BANCO (linha registro= de %2 ou %3).")
                               .arg(m_location.errorPortuguese, QLatin1String(RegistryLocation::kConfFile),
                                    QLatin1String(RegistryLocation::kEnvironment)));
    // A null connection means either memory ran out or libpq could not be loaded; libpqLoadError
    // tells the two apart by being non-empty.
    PGconn *conn = PQconnectStart(m_location.conninfo().toUtf8().constData());
    if (!conn) {
        const QString missing = libpqLoadError();
        if (missing.isEmpty())
            throw DatasetError(QStringLiteral("out of memory"), DatasetError::Kind::Unavailable, unreachableText());
        throw DatasetError(QStringLiteral("libpq cannot be loaded: %1").arg(missing), DatasetError::Kind::Unavailable,
                           tr("O registro de validação no servidor %1 não pode ser usado: a biblioteca "
                              "do PostgreSQL (libpq5) não pôde ser carregada (%2).")
                               .arg(m_location.host, missing));
    }
    // The server's refusals then carry their SQLSTATE, whatever its language.
    PQsetErrorVerbosity(conn, PQERRORS_VERBOSE);
    // One deadline covers the whole connect, across every step of polling.
    const QDeadlineTimer deadline(m_location.connectTimeoutSeconds() * 1000);
    // The first wait is for writing, as libpq expects right after PQconnectStart.
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    while (PQstatus(conn) != CONNECTION_BAD) {
        // Each wait is for the direction the last PQconnectPoll asked for.
        const int ready = waitFor(PQsocket(conn), polling == PGRES_POLLING_READING ? POLLIN : POLLOUT,
                                  int(deadline.remainingTime()));
        // The connection is local and not yet in m_conn, so it is finished here before each throw.
        if (ready < 0) {
            PQfinish(conn);
            throw DatasetError(QStringLiteral("connection abandoned"), DatasetError::Kind::Unavailable, unreachableText());
        }
        if (ready == 0) {
            PQfinish(conn);
            lostConnection(QStringLiteral("no connection within %1 s").arg(m_location.connectTimeoutSeconds()));
        }
        polling = PQconnectPoll(conn);
        if (polling == PGRES_POLLING_OK)
            return conn;
        if (polling == PGRES_POLLING_FAILED)
            break;
    }
    // Everything that is needed is read from conn before PQfinish frees it.
    const QString why = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    // The server answered but wants a password, or refused the one given:
    // the network is fine, the desk's set-up is not.
    const bool noPassword = PQconnectionNeedsPassword(conn);
    const bool passwordRefused = !noPassword && PQconnectionUsedPassword(conn);
    const QString user = QString::fromUtf8(PQuser(conn));
    const QByteArray sqlstate = sqlstateIn(why);
    PQfinish(conn);
    const QString english = QStringLiteral("registry server %1:%2: %3").arg(m_location.host).arg(m_location.port).arg(why);
    // Password failures are not transient: told gets false, so no automatic retry is promised.
    // 28P01 is the server's code for a wrong password.
    if (noPassword || passwordRefused || sqlstate == "28P01")
        throw DatasetError(english, DatasetError::Kind::Unavailable,
                           told(noPassword ? tr("pede a senha do usuário %1, que não está neste computador: "
                                                "ponha-a em ~/.pgpass ou em PGPASSWORD")
                                                 .arg(user)
                                           : tr("recusou a senha do usuário %1: confira ~/.pgpass ou "
                                                "PGPASSWORD")
                                                 .arg(user),
                                false))
            .withDetail(serverWords(why));
    // A failure without a SQLSTATE never got an answer from a server, so it counts as unreachable;
    // one with a code goes through the same refusal messages as any statement.
    if (sqlstate.isEmpty())
        lostConnection(why); // no server answered: refused, timed out, no route, no such name
    refused(sqlstate, why);
}

void ServerRegistry::connectToServer()
{
    if (m_conn)
        return;
    PGconn *conn = open();
    configure(conn);
    // m_conn is set before checkTables because the check runs its statements on it. The prepared
    // set is cleared because a new session has no prepared statements.
    m_conn = conn;
    m_prepared.clear();
    try {
        checkTables();
    } catch (...) {
        // A failed check drops the connection, so the next call connects and checks again.
        disconnectFromServer();
        throw;
    }
}

void ServerRegistry::checkTables(bool made)
{
    // Read from the catalog: nothing written, no lock on the tables taken.
    QStringList faults;
    // missing is set when a table is absent or lacks its trigger; both cases are handled by making
    // the tables.
    bool missing = false;
    {
        // kCatalog gives one row per table, validadas first. A null relkind means the table is
        // absent, and "r" means a plain table.
        const Result r = runText(kCatalog);
        // The loop stops at the shorter of the two, so an extra row never reads past kTables.
        for (int i = 0; i < r.rows() && i < int(std::size(kTables)); ++i) {
            const TableRules &table = kTables[i];
            const QString name = QLatin1String(table.name);
            if (r.null(i, 1)) {
                missing = true;
                continue;
            }
            if (r.text(i, 1) != QLatin1String("r")) {
                faults << tr("%1 não é uma tabela").arg(name);
                continue;
            }
            if (r.text(i, 2) != QLatin1String(table.columns))
                faults << tr("as colunas de %1 não são as do programa (%2)")
                              .arg(name, QString::fromLatin1(table.columns).remove(QStringLiteral(" not null")));
            // A table with no rules gives an empty text, which becomes an empty list here.
            QStringList found = r.text(i, 3).split(QLatin1Char('|'), Qt::SkipEmptyParts);
            for (QString &f : found)
                f = plain(f);
            // Each expected rule is removed once from the list found; whatever is left over is a
            // rule the program does not know.
            for (const auto &[rule, told] : table.constraints)
                if (!found.removeOne(plain(QLatin1String(rule))))
                    faults << QStringLiteral("falta %1").arg(QString::fromUtf8(told));
            if (!found.isEmpty())
                faults << tr("%1 tem regras que o programa não conhece").arg(name);
            // A table with no triggers gives an empty text, whose split holds only an empty
            // string, so the trigger counts as missing.
            if (!r.text(i, 4).split(QLatin1Char('|')).contains(QLatin1String(table.trigger)))
                missing = true; // made below: the other computers hear of changes through it
        }
    }
    // made is true on the second pass, after makeTables. If the tables still cannot be seen, they
    // were made where this user's search path does not look.
    if (missing && made)
        faults << tr("as tabelas feitas pelo programa não são encontradas (confira o search_path do "
                     "usuário)");
    // Faults stop the check before anything is made, so tables the program did not make are never
    // altered.
    if (!faults.isEmpty())
        refuseTables(faults);
    if (missing) {
        makeTables();
        // For example, validadas without validadas_changed: no faults, so makeTables runs kSchema.
        // CREATE TABLE IF NOT EXISTS leaves the table as it is, the trigger is created, and the
        // second pass finds nothing missing.
        checkTables(true);
    }
}

void ServerRegistry::makeTables()
{
    // Only in a database without them (or without their triggers), once.
    m_makingTables = true;
    try {
        // kSchema runs in one transaction. Its first statement takes an advisory lock, held to the
        // commit, so two desks making the tables at once run one after the other.
        runText("BEGIN");
        for (const char *sql : kSchema)
            runText(sql);
        runText("COMMIT");
    } catch (...) {
        // After a failure, refused drops the connection while the transaction is still open, which
        // ends the transaction.
        m_makingTables = false;
        throw;
    }
    m_makingTables = false;
}

void ServerRegistry::refuseTables(const QStringList &faults)
{
    disconnectFromServer();
    // The kind is Other, not Unavailable, so run() does not retry on a new connection.
    throw DatasetError(
        QStringLiteral("registry server %1:%2: the tables validadas and cartoes of database %3 lack the keys and rules "
                       "of the registry (%4)")
            .arg(m_location.host)
            .arg(m_location.port)
            .arg(m_location.database, faults.join(QStringLiteral("; "))),
        DatasetError::Kind::Other,
        tr("O banco %1 do servidor do registro de validação (%2) tem tabelas validadas e cartoes que não "
           "foram feitas por este programa: %3. Para que nenhuma cartela seja registrada duas vezes, o "
           "registro não é usado: corrija as tabelas ou use um banco vazio, onde o programa as faz.")
            .arg(m_location.database, m_location.host, faults.join(QStringLiteral("; "))));
}

void ServerRegistry::disconnectFromServer()
{
    if (m_conn)
        PQfinish(m_conn);
    m_conn = nullptr;
    // Prepared statements belong to the server session, so they are forgotten with the connection.
    m_prepared.clear();
}

ServerRegistry::Result ServerRegistry::answer(int sent, const char *what)
{
    // A zero from PQsend* means the statement could not be queued, which is taken as a lost link.
    if (!sent)
        lostConnection(QString::fromUtf8(PQerrorMessage(m_conn)));
    // One deadline covers both sending the rest of the statement and waiting for the answer.
    const QDeadlineTimer deadline(m_answerWait);
    // A large statement goes out in parts; what the server says meanwhile is taken in.
    for (int pending = PQflush(m_conn); pending == 1; pending = PQflush(m_conn)) {
        if (waitFor(PQsocket(m_conn), POLLIN | POLLOUT, int(deadline.remainingTime())) <= 0)
            giveUp(what);
        // Reading while flushing keeps the server from stalling on output that nobody reads.
        if (!PQconsumeInput(m_conn))
            break;
    }
    while (PQisBusy(m_conn)) {
        const int ready = waitFor(PQsocket(m_conn), POLLIN, int(deadline.remainingTime()));
        if (ready <= 0)
            giveUp(what);
        if (!PQconsumeInput(m_conn))
            break; // PQgetResult reports the broken connection without waiting
    }
    // Only the first result is kept; the rest are read and freed, because libpq takes no new
    // statement until PQgetResult returns null.
    Result r(PQgetResult(m_conn));
    while (PGresult *more = PQgetResult(m_conn))
        PQclear(more);
    if (!r.ok() && PQstatus(m_conn) != CONNECTION_OK)
        lostConnection(QString::fromUtf8(PQerrorMessage(m_conn)));
    // A failed result on a live connection goes back to the caller, which decides from its
    // SQLSTATE.
    return r;
}

ServerRegistry::Result ServerRegistry::runText(const char *sql)
{
    // Fixed statements without parameters only: the catalog, the tables, LISTEN.
    Result r = answer(PQsendQueryParams(m_conn, sql, 0, nullptr, nullptr, nullptr, nullptr, 0), sql);
    if (!r.ok())
        failWith(r);
    return r;
}

ServerRegistry::Result ServerRegistry::must(const char *name, const std::vector<QByteArray> &params)
{
    // run() returns a failed result without throwing; must() throws for any failure, write() and
    // addCard inspect the state.
    Result r = run(name, params);
    if (!r.ok())
        failWith(r);
    return r;
}

ServerRegistry::Result ServerRegistry::run(const char *name, const std::vector<QByteArray> &params)
{
    // A connection the server closed since the last statement (a restart, a
    // shutdown) is replaced before this statement is sent; a statement that
    // begins an operation is sent once more on a new connection when the old
    // one proves dead. Once an operation is under way, a failure is the caller's.
    const bool begins = qstrcmp(name, "begin") == 0 || qstrcmp(name, "begin_snapshot") == 0;
    // Without a connection the status counts as unknown, and the stale check below is skipped.
    const PGTransactionStatusType state = m_conn ? PQtransactionStatus(m_conn) : PQTRANS_UNKNOWN;
    if (m_conn && (state == PQTRANS_IDLE || state == PQTRANS_UNKNOWN)) {
        // A stale check runs only outside a transaction, where the server has nothing to say
        // unless it is closing the session.
        bool stale = !PQconsumeInput(m_conn) || PQstatus(m_conn) != CONNECTION_OK;
        // Anything the server said while the connection was idle is its goodbye.
        while (!stale && !PQisBusy(m_conn)) {
            PGresult *said = PQgetResult(m_conn);
            if (!said)
                break;
            PQclear(said);
            stale = true;
        }
        if (stale)
            disconnectFromServer();
    }
    // The retry is for beginning statements only. lostConnection leaves m_conn null, which is how
    // a dead old connection shows; a server that gave no answer (m_gaveUp) is not retried.
    if (begins && m_conn && PQtransactionStatus(m_conn) == PQTRANS_IDLE) {
        try {
            return send(name, params);
        } catch (const DatasetError &e) {
            if (e.kind() != DatasetError::Kind::Unavailable || m_conn || m_gaveUp)
                throw;
            // the connection was dead: once more on a new one
        }
    }
    // connectToServer does nothing while a connection is held, so most statements are sent once on
    // the current connection.
    connectToServer();
    return send(name, params);
}

ServerRegistry::Result ServerRegistry::send(const char *name, const std::vector<QByteArray> &params)
{
    // Cleared for each statement, so m_gaveUp reports only on the latest one.
    m_gaveUp = false;
    // Each name is prepared once per connection and then remembered in m_prepared.
    if (!m_prepared.contains(name)) {
        const Result prepared = answer(PQsendPrepare(m_conn, name, sqlOf(name), 0, nullptr), name);
        if (!prepared.ok())
            failWith(prepared);
        m_prepared.insert(name);
    }
    // The pointers point into params, which outlives the call. No types are given; the casts in
    // the SQL set the integer types.
    std::vector<const char *> values;
    for (const QByteArray &p : params)
        values.push_back(p.constData());
    return answer(PQsendQueryPrepared(m_conn, name, int(values.size()), values.data(), nullptr, nullptr, 0), name);
}

ServerRegistry::Result ServerRegistry::write(const char *name, const std::vector<QByteArray> &params)
{
    // A connection lost before the commit leaves nothing of the statement on
    // the server, even when the server only runs it later.
    must("begin", {});
    // run, not must: a failed statement returns its result so the caller can read its SQLSTATE, as
    // addCard does with 23505.
    Result r = run(name, params);
    if (!r.ok()) {
        // A rollback that fails is not checked here; the statement's own failure is what is
        // returned.
        run("rollback", {});
        return r;
    }
    must("commit", {});
    return r;
}

bool ServerRegistry::addCard(const QString &serie, int card)
{
    const Writing entry(m_writing);
    // true means the card was entered; false means it was already there.
    const Result r = write("add_card", {serie.toUtf8(), number(card)});
    if (r.ok())
        return true;
    if (r.state() == "23505") // unique_violation: entered meanwhile, maybe by another desk
        return false;
    failWith(r);
}

bool ServerRegistry::removeCard(const QString &serie, int card)
{
    const Writing entry(m_writing);
    const Result r = write("remove_card", {serie.toUtf8(), number(card)});
    if (!r.ok())
        failWith(r);
    // No row deleted means the card was not registered, and false is returned.
    return r.affected() > 0;
}

std::vector<std::pair<int, bool>> ServerRegistry::toggleCards(const QString &serie, int first, int last,
                                                             bool removeValidated)
{
    const Writing entry(m_writing);
    // With removeValidated, cards already in the range are deleted and the others inserted;
    // without it, only the missing ones are added. For example, range 1 to 4 with card 2
    // registered toggles to (1,true), (2,false), (3,true), (4,true).
    return handledCards(removeValidated ? "toggle_cards" : "add_cards", {serie.toUtf8(), number(first), number(last)});
}

std::vector<std::pair<int, bool>> ServerRegistry::handledCards(const char *statement,
                                                              const std::vector<QByteArray> &params)
{
    std::vector<std::pair<int, bool>> handled;
    try {
        // lock_cards takes a mode that conflicts with itself, so two desks' range operations run
        // one after the other and the NOT IN checks see a table no other desk is changing.
        for (const char *step : {"begin", "lock_cards"})
            must(step, {});
        const Result r = must(statement, params);
        for (int i = 0; i < r.rows(); ++i)
            handled.emplace_back(r.integer(i, 0), r.integer(i, 1) == 1);
        must("commit", {});
    } catch (...) {
        // The rollback is skipped when the failure already dropped the connection.
        if (m_conn)
            run("rollback", {});
        throw;
    }
    return handled;
}

std::vector<int> ServerRegistry::soldCards(const QString &serie, int first, int last)
{
    const Writing entry(m_writing); // the first step of a range entry: a failure registers nothing
    const Result r = must("sold_cards", {serie.toUtf8(), number(first), number(last)});
    std::vector<int> cards;
    // Returns the registered numbers in the range, in ascending order.
    cards.reserve(size_t(r.rows()));
    for (int i = 0; i < r.rows(); ++i)
        cards.push_back(r.integer(i, 0));
    return cards;
}

std::vector<std::pair<int, bool>> ServerRegistry::enterRange(const QString &serie, int first, int last,
                                                            const std::vector<int> &remove)
{
    const Writing entry(m_writing);
    QByteArray list = "{";
    for (int card : remove)
        list += (list.size() > 1 ? "," : "") + QByteArray::number(card);
    list += '}';
    // For example, range 1 to 4, remove {2}, with 2 and 3 registered: 2 is deleted, and 1 and 4
    // are added (3 is already there), giving (1,true), (2,false), (4,true).
    return handledCards("enter_range", {serie.toUtf8(), number(first), number(last), list});
}

ServerRegistry::TicketResult ServerRegistry::addTicket(const QString &serie, int ticket)
{
    const Writing entry(m_writing);
    // The card is (ticket + 5) / 6, as the table's rule requires: tickets 1 to 6 belong to card 1,
    // and ticket 13 to card 3.
    const Result r = write("add_ticket", {serie.toUtf8(), number(ticket), number((ticket + 5) / 6)});
    if (r.ok())
        return TicketResult::Added;
    // 23505 is a unique violation: the ticket is already registered.
    if (r.state() == "23505")
        return TicketResult::AlreadyThere;
    if (r.state() == "23503") // foreign_key_violation: the card is not validated
        return TicketResult::CardMissing;
    failWith(r);
}

bool ServerRegistry::removeTicket(const QString &serie, int ticket)
{
    const Writing entry(m_writing);
    const Result r = write("remove_ticket", {serie.toUtf8(), number(ticket)});
    if (!r.ok())
        failWith(r);
    return r.affected() > 0;
}

void ServerRegistry::clear()
{
    const Writing entry(m_writing);
    // Only validadas is emptied; the foreign key's ON DELETE CASCADE removes the tickets.
    const Result r = write("clear", {});
    if (!r.ok())
        failWith(r);
}

ServerRegistry::Content ServerRegistry::read()
{
    Content content;
    try {
        // The snapshot writes nothing: it ends with a rollback.
        for (const char *step : {"begin_snapshot", "read_cards", "read_tickets", "rollback"}) {
            const Result r = must(step, {});
            if (qstrcmp(step, "read_cards") == 0)
                for (int i = 0; i < r.rows(); ++i)
                    content.cards.emplace_back(r.text(i, 0), r.integer(i, 1));
            else if (qstrcmp(step, "read_tickets") == 0)
                for (int i = 0; i < r.rows(); ++i)
                    content.tickets.push_back({r.text(i, 0), r.integer(i, 1), r.integer(i, 2)});
        }
    } catch (...) {
        if (m_conn)
            run("rollback", {});
        throw;
    }
    return content;
}

bool ServerRegistry::isEmpty()
{
    // Counts both tables. Inside fill it runs in the locked transaction, so the count holds until
    // the commit.
    const Result r = must("count", {});
    return r.integer(0, 0) == 0;
}

bool ServerRegistry::fill(const Content &content)
{
    const Writing entry(m_writing);
    QStringList cardSeries, cardNumbers, ticketSeries, tickets, ticketCards;
    for (const Card &c : content.cards) {
        cardSeries << c.first;
        cardNumbers << QString::number(c.second);
    }
    for (const Ticket &t : content.tickets) {
        ticketSeries << t.serie;
        tickets << QString::number(t.cartao);
        ticketCards << QString::number(t.cartela);
    }
    try {
        // Both tables are locked EXCLUSIVE, so no other desk writes between the count and the
        // inserts.
        for (const char *step : {"begin", "lock_both"})
            must(step, {});
        if (!isEmpty()) {
            // The rollback releases the locks; false means the registry already held something and
            // nothing was written.
            run("rollback", {});
            return false;
        }
        // Cards go in before tickets because each ticket's foreign key needs its card. unnest
        // pairs the parallel arrays by position.
        must("fill_cards", {array(cardSeries), array(cardNumbers)});
        must("fill_tickets", {array(ticketSeries), array(tickets), array(ticketCards)});
        must("commit", {});
    } catch (...) {
        if (m_conn)
            run("rollback", {});
        throw;
    }
    return true;
}

void ServerRegistry::listen()
{
    connectToServer();
    // The notices then wait in libpq, to be collected by takeChanges.
    runText("LISTEN bolaris_registro");
}

void ServerRegistry::ping()
{
    connectToServer();
    // A cheap round trip that also connects when no connection is held.
    runText("SELECT 1");
}

// -1 when not connected; otherwise the descriptor that becomes readable when a notice arrives.
int ServerRegistry::socket() const { return m_conn ? PQsocket(m_conn) : -1; }

int ServerRegistry::backendPid() const { return m_conn ? PQbackendPID(m_conn) : 0; }

bool ServerRegistry::takeChanges(int ignoredSession)
{
    // The input is read before looking for notices; a broken link throws through lostConnection.
    if (!m_conn || !PQconsumeInput(m_conn) || PQstatus(m_conn) != CONNECTION_OK)
        lostConnection(m_conn ? QString::fromUtf8(PQerrorMessage(m_conn)) : QStringLiteral("no connection"));
    bool heard = false;
    while (PGnotify *n = PQnotifies(m_conn)) {
        // Every notice is taken and freed, but only notices on kChannel from a session other than
        // ignoredSession count. A notice from pid 4321, with 4321 ignored, is dropped without
        // being heard.
        heard = heard || (qstrcmp(n->relname, kChannel) == 0 && n->be_pid != ignoredSession);
        PQfreemem(n);
    }
    return heard;
}

} // namespace bolaris
