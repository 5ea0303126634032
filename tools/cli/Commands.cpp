/*
 * Dispatches the command line to a command function and holds the usage text. run answers a lone
 * --help or --version itself. Otherwise it looks up the first argument in its own table, and then
 * in the painting table the caller hands in, and runs the command found with the remaining
 * arguments. An unknown command and status 2 both end with the usage written to the error stream.
 * isPaintingCommand names the commands that run never lists itself, so they work only when the
 * painting table supplies them.
 */
#include "CliCommands.h"

namespace bolaris::cli {

namespace {

// The usage, in the tool's language.
QString usage()
{
    // The usage text passes through Cli::tr, so it prints in English when the environment asks for
    // English and in Portuguese otherwise. It goes to out for --help and to err after bad
    // arguments.
    return Cli::tr(
        "uso: bolaris-cli COMANDO [OPÇÕES]\n"
        "     bolaris-cli --help | --version\n"
        "  dump-store [--dir PASTA]        mostra cada cartela carregada: índice;texto\n"
        "  verify-store [--dir PASTA]      confere cada cartela carregada com as regras das cartelas\n"
        "  generate-series --out ARQUIVO   grava o arquivo de cartelas das séries B a L\n"
        "  dump-dataset ARQUIVO            mostra um arquivo .cds: os nomes dos campos, depois uma linha por\n"
        "                                  registro\n"
        "  validate --series TEXTO --cards TEXTO [--yes] [--dir PASTA] [--registry URL]\n"
        "                                  registra como vendida uma cartela ou um intervalo de cartelas\n"
        "                                  (Enter no painel)\n"
        "  return-ticket --series TEXTO --ticket TEXTO [--yes] [--dir PASTA] [--registry URL]\n"
        "                                  registra um cartão devolvido de uma cartela vendida\n"
        "  issue-pdf --model NOME --series TEXTO --first N --last M [--fill TEXTO] [--dir PASTA]\n"
        "            --out ARQUIVO.pdf\n"
        "                                  emite as cartelas como \"Emite\" e grava as folhas em PDF;\n"
        "                                  NOME: check14 check3 check4 check2 check1 checkg checkgg check3a4\n"
        "  make-media [--dir PASTA]        grava as vozes, os sons e as imagens das pedras em PASTA (os\n"
        "                                  arquivos que o programa não fez, como vozes gravadas, são mantidos)\n"
        "  export-csv --series TEXTO --first N --last M [--per-sheet K] [--fill TEXTO] [--dir PASTA]\n"
        "                                  grava CARTGRAF.CSV e cartgraf.cds como \"Gera\"\n"
        "  replay --balls LISTA [--cantos] [--linha] [--2linhas] [--dir PASTA] [--registry URL]\n"
        "                                  confere de novo um sorteio a partir das suas pedras (1,2,...; uma\n"
        "                                  pedra repetida é retirada) e mostra o relatório do painel do\n"
        "                                  sorteio após cada uma\n"
        "  replay --draw N [--dir PASTA] [--registry URL]\n"
        "                                  repete o sorteio N do registro dos sorteios contra o que concorreu\n"
        "                                  nele e diz se cada anúncio é o que foi registrado\n"
        "  draw-log [--draw N] [--dir PASTA]\n"
        "                                  lista os sorteios registrados, ou cada evento do sorteio N\n"
        "  draw-log --verify [--dir PASTA] confere os selos do registro dos sorteios: intacto, ou o primeiro\n"
        "                                  sorteio e evento alterado, removido ou inserido\n"
        "  check-card --series S --card N [--draw N] [--dir PASTA] [--registry URL]\n"
        "                                  uma cartela reclamada num sorteio registrado (o último, sem\n"
        "                                  --draw): os cartões com as pedras sorteadas marcadas, se ela\n"
        "                                  concorreu, os cartões devolvidos e os prêmios de cada cartão com\n"
        "                                  as pedras\n"
        "  ata (--draw N | --date AAAA-MM-DD) --out ARQUIVO.pdf [--dir PASTA] [--registry URL]\n"
        "                                  grava a ata (\"Ata do sorteio\") de um sorteio, ou de todos os\n"
        "                                  sorteios de um dia, em PDF\n"
        "  registry-push --dir PASTA --registry URL\n"
        "                                  copia o registro da pasta para um registro vazio num servidor\n"
        "  registry-pull --registry URL --dir PASTA\n"
        "                                  grava o registro do servidor nos arquivos da pasta (que não pode\n"
        "                                  ter nenhum)\n"
        "  URL é postgresql://USUÁRIO@SERVIDOR:PORTA/BANCO; sem --registry, BOLARIS_REGISTRY ou a linha\n"
        "  registro=URL de PASTA/bolaris.conf o indicam; sem nenhum deles, o registro são os arquivos da pasta.\n"
        "  As perguntas do painel são feitas no terminal: s ou sim responde Sim, n responde Não; sem resposta\n"
        "  (uma linha vazia, ou o fim da entrada) vale o padrão, Não; --yes responde Sim.\n"
        "  As mensagens são em português; LANG=en_US.UTF-8 (ou LC_ALL, LC_MESSAGES) as pede em inglês.\n");
}

} // namespace

// Exactly four names count as painting commands. None of them is in run's own table, so they can
// run only from a painting table that holds them.
bool isPaintingCommand(const QString &name)
{
    return name == QLatin1String("issue-pdf") || name == QLatin1String("export-csv") || name == QLatin1String("ata") ||
           name == QLatin1String("make-media");
}

int run(const QStringList &args, Streams io, const Commands &painting)
{
    // The table is built once, at the first call. It lists every command that needs no painting
    // and maps each name to the function that gets the remaining arguments.
    static const Commands commands = {
        {QStringLiteral("dump-store"), dumpStore},
        {QStringLiteral("verify-store"), verifyStore},
        {QStringLiteral("generate-series"), generateSeries},
        {QStringLiteral("dump-dataset"), dumpDataset},
        {QStringLiteral("validate"), validate},
        {QStringLiteral("return-ticket"), returnTicket},
        {QStringLiteral("replay"), replay},
        {QStringLiteral("draw-log"), drawLog},
        {QStringLiteral("check-card"), checkCard},
        {QStringLiteral("registry-push"), registryPush},
        {QStringLiteral("registry-pull"), registryPull},
    };
    // --help is answered only when it is the sole argument. "--help x" goes to the command lookup
    // instead, finds no command and ends with status 2 and the usage.
    if (args == QStringList{QStringLiteral("--help")}) {
        io.out << usage();
        return 0;
    }
    if (args == QStringList{QStringLiteral("--version")}) {
        // Like --help, --version is answered only when it stands alone, and it prints the tool's
        // name and version on out with status 0.
        io.out << "bolaris-cli " << BOLARIS_VERSION << '\n';
        return 0;
    }
    Command command = nullptr;
    // With no arguments at all, command stays null, which gives status 2 and prints the usage.
    if (!args.isEmpty()) {
        const auto own = commands.find(args.first());
        const auto painted = painting.find(args.first());
        // When a name is in both tables, the tool's own command wins over the painting one.
        command = own != commands.end() ? own->second : painted != painting.end() ? painted->second : nullptr;
    }
    // The command never sees its own name: mid(1) passes only the arguments after it.
    const int status = command ? command(args.mid(1), io) : 2;
    // Status 2 here comes either from an unknown command or from a command rejecting its
    // arguments. The output is flushed first so the usage comes after anything already printed.
    if (status == 2) {
        io.out.flush();
        io.err << usage();
    }
    return status;
}

} // namespace bolaris::cli
