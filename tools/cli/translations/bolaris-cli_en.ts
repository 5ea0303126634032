<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>Cli</name>
    <message>
        <source>bolaris-cli: --date: &apos;%1&apos; não é uma data AAAA-MM-DD</source>
        <translation>bolaris-cli: --date: &apos;%1&apos; is not a date AAAA-MM-DD</translation>
    </message>
    <message>
        <source>bolaris-cli: o sorteio %1 não está no registro dos sorteios de %2</source>
        <translation>bolaris-cli: draw %1 is not in the draw log of %2</translation>
    </message>
    <message>
        <source>bolaris-cli: nenhum sorteio do registro dos sorteios de %1 começou em %2</source>
        <translation>bolaris-cli: no draw of the draw log of %1 started on %2</translation>
    </message>
    <message>
        <source>(não encerrado)</source>
        <translation>(not ended)</translation>
    </message>
    <message>
        <source> (interrompido, não retomado)</source>
        <translation> (interrupted, not resumed)</translation>
    </message>
    <message>
        <source> (interrompido)</source>
        <translation> (interrupted)</translation>
    </message>
    <message>
        <source>sorteio %1, %2, %3, %4 pedras</source>
        <translation>draw %1, %2, %3, %4 balls</translation>
    </message>
    <message>
        <source>eletrônico</source>
        <translation>electronic</translation>
    </message>
    <message>
        <source>manual</source>
        <translation>manual</translation>
    </message>
    <message>
        <source>bolaris-cli: --series: &apos;%1&apos; não é uma letra de série de A a L</source>
        <translation>bolaris-cli: --series: &apos;%1&apos; is not a series letter from A to L</translation>
    </message>
    <message>
        <source>bolaris-cli: --card: &apos;%1&apos; não é um número de cartela de 1 a %2</source>
        <translation>bolaris-cli: --card: &apos;%1&apos; is not a card number from 1 to %2</translation>
    </message>
    <message>
        <source>bolaris-cli: a cartela %1 da série %2 não está no arquivo de cartelas (%3) de %4</source>
        <translation>bolaris-cli: card %1 of series %2 is not in the card file (%3) of %4</translation>
    </message>
    <message>
        <source>nenhum sorteio no registro dos sorteios de %1: a cartela como o registro de hoje a tem
</source>
        <translation>no draw in the draw log of %1: the card as today&apos;s registry has it
</translation>
    </message>
    <message>
        <source>o sorteio %1 foi registrado antes de o conjunto que concorre ser guardado com cada sorteio: ele é conferido contra o registro de hoje
</source>
        <translation>draw %1 was logged before the competing set was kept with each draw: it is checked against today&apos;s registry
</translation>
    </message>
    <message>
        <source>bolaris-cli: o evento %1 do sorteio %2 não pode ser repetido; o registro não é o de um sorteio</source>
        <translation>bolaris-cli: event %1 of draw %2 cannot be played again; the log is not a draw&apos;s own</translation>
    </message>
    <message>
        <source>cartela %1 da série %2: %3</source>
        <translation>card %1 of series %2: %3</translation>
    </message>
    <message>
        <source>só o cartão cheio</source>
        <translation>full ticket only</translation>
    </message>
    <message>
        <source>%1 cartela %2 série %3 cartão %4</source>
        <translation>%1 card %2 series %3 ticket %4</translation>
    </message>
    <message>
        <source>%1 cartelas, %2 cartões devolvidos, %3 cartões concorrem</source>
        <translation>%1 cards, %2 returned tickets, %3 tickets compete</translation>
    </message>
    <message>
        <source>bolaris-cli: não há registro dos sorteios (%1) em %2: nada a conferir</source>
        <translation>bolaris-cli: there is no draw log (%1) in %2: nothing to verify</translation>
    </message>
    <message>
        <source>o registro dos sorteios está intacto: %1 linhas seladas</source>
        <translation>the draw log is intact: %1 sealed rows</translation>
    </message>
    <message>
        <source>, %1 linhas gravadas antes de as linhas serem seladas (sem selo)</source>
        <translation>, %1 rows written before rows were sealed (unsealed)</translation>
    </message>
    <message>
        <source>removido</source>
        <translation>removed</translation>
    </message>
    <message>
        <source>inserido</source>
        <translation>inserted</translation>
    </message>
    <message>
        <source>alterado</source>
        <translation>changed</translation>
    </message>
    <message>
        <source>o registro dos sorteios foi alterado: sorteio %1, o evento %2 foi %3 depois de gravado</source>
        <translation>the draw log was changed: draw %1, event %2 was %3 after it was written</translation>
    </message>
    <message>
        <source>  ... e mais %1
</source>
        <translation>  ... and %1 more
</translation>
    </message>
    <message>
        <source> ... e mais %1</source>
        <translation> ... and %1 more</translation>
    </message>
    <message>
        <source>o sorteio %1 foi registrado antes de o conjunto que concorre ser guardado com cada sorteio: ele é conferido contra o registro de hoje</source>
        <translation>draw %1 was logged before the competing set was kept with each draw: it is checked against today&apos;s registry</translation>
    </message>
    <message>
        <source>bolaris-cli: cartelas do sorteio %1 que não estão no arquivo de cartelas, não conferidas: %2</source>
        <translation>bolaris-cli: cards of draw %1 not in the card store, not checked: %2</translation>
    </message>
    <message>
        <source>pedra %1: o registro diz
</source>
        <translation>ball %1: the log says
</translation>
    </message>
    <message>
        <source>pedra %1 (retirada): o registro diz
</source>
        <translation>ball %1 (taken back): the log says
</translation>
    </message>
    <message>
        <source>agora é
</source>
        <translation>now it is
</translation>
    </message>
    <message>
        <source>evento %1: a pedra %2 não pode ser sorteada de novo; o registro não é o de um sorteio</source>
        <translation>event %1: ball %2 cannot be drawn again; the log is not a draw&apos;s own</translation>
    </message>
    <message>
        <source>evento %1: a pedra %2 não pode ser retirada de novo; o registro não é o de um sorteio</source>
        <translation>event %1: ball %2 cannot be taken back again; the log is not a draw&apos;s own</translation>
    </message>
    <message>
        <source>%1 de %2 eventos de pedra do sorteio %3 não anunciam o que o registro diz</source>
        <translation>%1 of %2 ball events of draw %3 do not announce what the log says</translation>
    </message>
    <message>
        <source> (os primeiros %1 são mostrados)</source>
        <translation> (the first %1 are shown)</translation>
    </message>
    <message>
        <source>sorteio %1: cada anúncio dos seus %2 eventos de pedra é o que o registro diz</source>
        <translation>draw %1: every announcement of its %2 ball events matches the log</translation>
    </message>
    <message>
        <source>    vencedor: %1
</source>
        <translation>    winner: %1
</translation>
    </message>
    <message>
        <source>%1  o sorteio %2 começa, %3</source>
        <translation>%1  draw %2 starts, %3</translation>
    </message>
    <message>
        <source>%1  pedra %2 sorteada (%3)
</source>
        <translation>%1  ball %2 drawn (%3)
</translation>
    </message>
    <message>
        <source>%1  pedra %2 retirada (%3)
</source>
        <translation>%1  ball %2 taken back (%3)
</translation>
    </message>
    <message>
        <source>    (de novo %1 linhas do anúncio anterior, a partir da %2ª)
</source>
        <translation>    (again %1 lines of the announcement before, from its %2)
</translation>
    </message>
    <message>
        <source>    (de novo %1 vencedores do anúncio anterior, a partir do %2º)
</source>
        <translation>    (again %1 winners of the announcement before, from its %2)
</translation>
    </message>
    <message>
        <source>%1  o sorteio %2 é retomado
</source>
        <translation>%1  draw %2 resumed
</translation>
    </message>
    <message>
        <source>%1  o sorteio %2 é interrompido, não retomado
</source>
        <translation>%1  draw %2 interrupted, not resumed
</translation>
    </message>
    <message>
        <source>%1  o sorteio %2 é interrompido (seu último evento)
</source>
        <translation>%1  draw %2 interrupted (its last event)
</translation>
    </message>
    <message>
        <source>%1  o sorteio %2 termina
</source>
        <translation>%1  draw %2 ends
</translation>
    </message>
    <message>
        <source>nenhum sorteio no registro</source>
        <translation>no draw in the log</translation>
    </message>
    <message>
        <source>sorteio %1</source>
        <translation>draw %1</translation>
    </message>
    <message>
        <source> (retomado %1 vez(es))</source>
        <translation> (resumed %1 time(s))</translation>
    </message>
    <message>
        <source>%1 pedras</source>
        <translation>%1 balls</translation>
    </message>
    <message>
        <source>  concorrem: %1</source>
        <translation>  competing: %1</translation>
    </message>
    <message>
        <source>  pedras: %1</source>
        <translation>  balls: %1</translation>
    </message>
    <message>
        <source>nenhuma</source>
        <translation>none</translation>
    </message>
    <message>
        <source>  prêmios: </source>
        <translation>  prizes: </translation>
    </message>
    <message>
        <source>nenhum</source>
        <translation>none</translation>
    </message>
    <message>
        <source> cartela </source>
        <translation> card </translation>
    </message>
    <message>
        <source> série </source>
        <translation> series </translation>
    </message>
    <message>
        <source> cartão </source>
        <translation> ticket </translation>
    </message>
    <message>
        <source> na pedra </source>
        <translation> at ball </translation>
    </message>
    <message>
        <source>bolaris-cli: --draw repete o sorteio com as suas próprias chaves de prêmio</source>
        <translation>bolaris-cli: --draw replays the draw with its own prize switches</translation>
    </message>
    <message>
        <source>bolaris-cli: --balls: a lista de pedras está vazia</source>
        <translation>bolaris-cli: --balls: the list of balls is empty</translation>
    </message>
    <message>
        <source>bolaris-cli: --balls: &apos;%1&apos; não é um número de pedra de 1 a 90</source>
        <translation>bolaris-cli: --balls: &apos;%1&apos; is not a ball number from 1 to 90</translation>
    </message>
    <message>
        <source>pedra %1</source>
        <translation>ball %1</translation>
    </message>
    <message>
        <source>bolaris-cli: cartelas validadas que não estão no arquivo de cartelas, não conferidas: %1</source>
        <translation>bolaris-cli: validated cards not in the card store, not checked: %1</translation>
    </message>
    <message>
        <source>bolaris-cli: nada foi exportado: a primeira cartela é 0 ou menos, ou a última é menor que a primeira</source>
        <translation>bolaris-cli: nothing exported: the first card is 0 or below, or the last card is below the first</translation>
    </message>
    <message>
        <source>bolaris-cli: o registro dos sorteios de %1 repete linhas que o sorteio %2 nunca anunciou: ele está danificado</source>
        <translation>bolaris-cli: the draw log of %1 repeats lines draw %2 never announced: it is damaged</translation>
    </message>
    <message>
        <source>bolaris-cli: o modelo %1 não existe</source>
        <translation>bolaris-cli: unknown model %1</translation>
    </message>
    <message>
        <source>  (o servidor disse: %1)</source>
        <translation>  (the server said: %1)</translation>
    </message>
    <message>
        <source>%1 não foi gravado: %2</source>
        <translation>%1 was not written: %2</translation>
    </message>
    <message>
        <source>o programa não existe</source>
        <translation>there is no such program</translation>
    </message>
    <message>
        <source>não há permissão para executá-lo</source>
        <translation>no permission to run it</translation>
    </message>
    <message>
        <source>bolaris-cli: não foi possível executar %1: %2</source>
        <translation>bolaris-cli: cannot run %1: %2</translation>
    </message>
    <message>
        <source>arquivos de mídia das pedras gravados em %1: %2</source>
        <translation>ball media files written into %1: %2</translation>
    </message>
    <message>
        <source>; já feitos assim: %1</source>
        <translation>; made so already: %1</translation>
    </message>
    <message>
        <source>arquivos que o programa não fez, mantidos (%1): %2</source>
        <translation>files not made by the program, kept (%1): %2</translation>
    </message>
    <message>
        <source>bolaris-cli: as vozes das pedras precisam do espeak-ng, que não está instalado</source>
        <translation>bolaris-cli: the ball voices need espeak-ng, which is not installed</translation>
    </message>
    <message>
        <source>bolaris-cli: o espeak-ng falhou: %1</source>
        <translation>bolaris-cli: espeak-ng failed: %1</translation>
    </message>
    <message>
        <source>bolaris-cli: %1 não pôde ser gravado: %2</source>
        <translation>bolaris-cli: could not write %1: %2</translation>
    </message>
    <message>
        <source>bolaris-cli: a opção %1 foi dada mais de uma vez</source>
        <translation>bolaris-cli: option %1 given more than once</translation>
    </message>
    <message>
        <source>bolaris-cli: a pasta %1 não existe</source>
        <translation>bolaris-cli: folder not found: %1</translation>
    </message>
    <message>
        <source>bolaris-cli: a pasta %1 não aceita arquivos: %2</source>
        <translation>bolaris-cli: the folder %1 cannot be written: %2</translation>
    </message>
    <message>
        <source>bolaris-cli: %1 não pode ser gravado: %2</source>
        <translation>bolaris-cli: cannot write %1: %2</translation>
    </message>
    <message>
        <source>falta o nome do arquivo</source>
        <translation>no file name given</translation>
    </message>
    <message>
        <source>o nome é de uma pasta</source>
        <translation>it is a folder</translation>
    </message>
    <message>
        <source>é um dos arquivos de dados do programa em %1</source>
        <translation>it is one of the program&apos;s data files in %1</translation>
    </message>
    <message>
        <source>a pasta %1 não existe</source>
        <translation>the folder %1 does not exist</translation>
    </message>
    <message>
        <source>a pasta %1 não aceita arquivos (%2)</source>
        <translation>the folder %1 cannot be written (%2)</translation>
    </message>
    <message>
        <source>bolaris-cli: o endereço do registro não é válido: %1</source>
        <translation>bolaris-cli: the registry&apos;s address is not valid: %1</translation>
    </message>
    <message>
        <source>bolaris-cli: --draw: &apos;%1&apos; não é um número de sorteio</source>
        <translation>bolaris-cli: --draw: &apos;%1&apos; is not a draw number</translation>
    </message>
    <message>
        <source>bolaris-cli: o registro de validação de %1 está aberto no Bolaris (processo %2); feche o programa e tente de novo</source>
        <translation>bolaris-cli: the validation registry of %1 is open in Bolaris (process %2); close the program and try again</translation>
    </message>
    <message>
        <source>bolaris-cli: outro bolaris-cli (processo %1) está alterando o registro de validação de %2; tente de novo quando ele terminar</source>
        <translation>bolaris-cli: another bolaris-cli (process %1) is changing the validation registry of %2; try again when it has finished</translation>
    </message>
    <message>
        <source>bolaris-cli: a pasta %1 não aceita arquivos (%2); o registro de validação não foi alterado</source>
        <translation>bolaris-cli: the folder %1 cannot be written (%2); the validation registry was not changed</translation>
    </message>
    <message>
        <source>o arquivo de trava do registro não pôde ser criado</source>
        <translation>the registry&apos;s lock file could not be made</translation>
    </message>
    <message>
        <source>Cartelas validadas %1
Última validada %2</source>
        <translation>Cartelas validadas %1
Última validada %2</translation>
    </message>
    <message>
        <source>bolaris-cli: números de cartela acima de 2000 encerraram a entrada; as cartelas antes deles foram tratadas</source>
        <translation>bolaris-cli: card numbers above 2000 ended the entry; the cards before them were handled</translation>
    </message>
    <message>
        <source>bolaris-cli: o cartão não foi registrado</source>
        <translation>bolaris-cli: ticket not entered</translation>
    </message>
    <message>
        <source>bolaris-cli: nada foi registrado (série vazia ou sem número)</source>
        <translation>bolaris-cli: nothing entered (empty series or no number)</translation>
    </message>
    <message>
        <source>bolaris-cli: o registro em %1 não está vazio; nada foi copiado (copie só para um banco vazio)</source>
        <translation>bolaris-cli: the registry on %1 is not empty; nothing was copied (push only into an empty database)</translation>
    </message>
    <message>
        <source>Nada foi copiado.</source>
        <translation>Nothing was copied.</translation>
    </message>
    <message>
        <source>Copiados para %1: cartelas validadas %2, cartões devolvidos %3</source>
        <translation>Copied to %1: %2 validated cards, %3 returned tickets</translation>
    </message>
    <message>
        <source>um link</source>
        <translation>a link</translation>
    </message>
    <message>
        <source>um link para nada</source>
        <translation>a link to nothing</translation>
    </message>
    <message>
        <source>uma pasta</source>
        <translation>a folder</translation>
    </message>
    <message>
        <source>um arquivo</source>
        <translation>a file</translation>
    </message>
    <message>
        <source>bolaris-cli: %1 já tem %2; nada foi gravado (traga para uma pasta sem registro)</source>
        <translation>bolaris-cli: %1 already holds %2; nothing was written (pull into a folder without a registry)</translation>
    </message>
    <message>
        <source>bolaris-cli: o registro de validação de %1 está em uso ou a pasta não aceita arquivos; nada foi gravado</source>
        <translation>bolaris-cli: the validation registry of %1 is in use or the folder cannot be written; nothing was written</translation>
    </message>
    <message>
        <source>bolaris-cli: o registro de validação de %1 não está vazio; nada foi gravado (traga para uma pasta sem registro)</source>
        <translation>bolaris-cli: the validation registry of %1 is not empty; nothing was written (pull into a folder without one)</translation>
    </message>
    <message>
        <source>Gravados em %1: cartelas validadas %2, cartões devolvidos %3</source>
        <translation>Wrote to %1: %2 validated cards, %3 returned tickets</translation>
    </message>
    <message>
        <source>Nada foi gravado.</source>
        <translation>Nothing was written.</translation>
    </message>
    <message>
        <source>cartela %1-%2: %3</source>
        <translation>card %1-%2: %3</translation>
    </message>
    <message>
        <source>uso: bolaris-cli COMANDO [OPÇÕES]
     bolaris-cli --help | --version
  dump-store [--dir PASTA]        mostra cada cartela carregada: índice;texto
  verify-store [--dir PASTA]      confere cada cartela carregada com as regras das cartelas
  generate-series --out ARQUIVO   grava o arquivo de cartelas das séries B a L
  dump-dataset ARQUIVO            mostra um arquivo .cds: os nomes dos campos, depois uma linha por
                                  registro
  validate --series TEXTO --cards TEXTO [--yes] [--dir PASTA] [--registry URL]
                                  registra como vendida uma cartela ou um intervalo de cartelas
                                  (Enter no painel)
  return-ticket --series TEXTO --ticket TEXTO [--yes] [--dir PASTA] [--registry URL]
                                  registra um cartão devolvido de uma cartela vendida
  issue-pdf --model NOME --series TEXTO --first N --last M [--fill TEXTO] [--dir PASTA]
            --out ARQUIVO.pdf
                                  emite as cartelas como &quot;Emite&quot; e grava as folhas em PDF;
                                  NOME: check14 check3 check4 check2 check1 checkg checkgg check3a4
  make-media [--dir PASTA]        grava as vozes, os sons e as imagens das pedras em PASTA (os
                                  arquivos que o programa não fez, como vozes gravadas, são mantidos)
  export-csv --series TEXTO --first N --last M [--per-sheet K] [--fill TEXTO] [--dir PASTA]
                                  grava CARTGRAF.CSV e cartgraf.cds como &quot;Gera&quot;
  replay --balls LISTA [--cantos] [--linha] [--2linhas] [--dir PASTA] [--registry URL]
                                  confere de novo um sorteio a partir das suas pedras (1,2,...; uma
                                  pedra repetida é retirada) e mostra o relatório do painel do
                                  sorteio após cada uma
  replay --draw N [--dir PASTA] [--registry URL]
                                  repete o sorteio N do registro dos sorteios contra o que concorreu
                                  nele e diz se cada anúncio é o que foi registrado
  draw-log [--draw N] [--dir PASTA]
                                  lista os sorteios registrados, ou cada evento do sorteio N
  draw-log --verify [--dir PASTA] confere os selos do registro dos sorteios: intacto, ou o primeiro
                                  sorteio e evento alterado, removido ou inserido
  check-card --series S --card N [--draw N] [--dir PASTA] [--registry URL]
                                  uma cartela reclamada num sorteio registrado (o último, sem
                                  --draw): os cartões com as pedras sorteadas marcadas, se ela
                                  concorreu, os cartões devolvidos e os prêmios de cada cartão com
                                  as pedras
  ata (--draw N | --date AAAA-MM-DD) --out ARQUIVO.pdf [--dir PASTA] [--registry URL]
                                  grava a ata (&quot;Ata do sorteio&quot;) de um sorteio, ou de todos os
                                  sorteios de um dia, em PDF
  registry-push --dir PASTA --registry URL
                                  copia o registro da pasta para um registro vazio num servidor
  registry-pull --registry URL --dir PASTA
                                  grava o registro do servidor nos arquivos da pasta (que não pode
                                  ter nenhum)
  URL é postgresql://USUÁRIO@SERVIDOR:PORTA/BANCO; sem --registry, BOLARIS_REGISTRY ou a linha
  registro=URL de PASTA/bolaris.conf o indicam; sem nenhum deles, o registro são os arquivos da pasta.
  As perguntas do painel são feitas no terminal: s ou sim responde Sim, n responde Não; sem resposta
  (uma linha vazia, ou o fim da entrada) vale o padrão, Não; --yes responde Sim.
  As mensagens são em português; LANG=en_US.UTF-8 (ou LC_ALL, LC_MESSAGES) as pede em inglês.
</source>
        <translation>usage: bolaris-cli COMMAND [OPTIONS]
       bolaris-cli --help | --version
  dump-store [--dir DIR]          print every filled card: index;text
  verify-store [--dir DIR]        check every filled card against the card rules
  generate-series --out FILE      write the card file of series B to L
  dump-dataset FILE               print a .cds file: field names, then one line per record
  validate --series TEXT --cards TEXT [--yes] [--dir DIR] [--registry URL]
                                  enter a card or a range of cards as sold (Enter in the panel)
  return-ticket --series TEXT --ticket TEXT [--yes] [--dir DIR] [--registry URL]
                                  enter a returned ticket of a sold card
  issue-pdf --model NAME --series TEXT --first N --last M [--fill TEXT] [--dir DIR] --out FILE.pdf
                                  issue cards as &quot;Emite&quot; does and save the sheets as PDF;
                                  NAME: check14 check3 check4 check2 check1 checkg checkgg check3a4
  make-media [--dir DIR]          write the ball voices, sounds and pictures into DIR (files
                                  not made by the program, such as recorded voices, are kept)
  export-csv --series TEXT --first N --last M [--per-sheet K] [--fill TEXT] [--dir DIR]
                                  write CARTGRAF.CSV and cartgraf.cds as &quot;Gera&quot; does
  replay --balls LIST [--cantos] [--linha] [--2linhas] [--dir DIR] [--registry URL]
                                  re-check a draw from its balls (1,2,...; a repeated ball is taken
                                  back) and print the Draw panel&apos;s report after each
  replay --draw N [--dir DIR] [--registry URL]
                                  replay draw N of the draw log against what competed in it and
                                  say whether every announcement matches what was logged
  draw-log [--draw N] [--dir DIR] list the logged draws, or every event of draw N
  draw-log --verify [--dir DIR]   check the draw log&apos;s seals: intact, or the first draw and event
                                  changed, removed or inserted
  check-card --series S --card N [--draw N] [--dir DIR] [--registry URL]
                                  a claim in a logged draw (default: the last): the card&apos;s tickets
                                  with the drawn numbers marked, whether it competed, its returned
                                  tickets and each ticket&apos;s prizes with their balls
  ata (--draw N | --date AAAA-MM-DD) --out FILE.pdf [--dir DIR] [--registry URL]
                                  write the minutes (&quot;Ata do sorteio&quot;) of a draw or of every draw
                                  of a day as PDF
  registry-push --dir DIR --registry URL
                                  copy the folder&apos;s registry into an empty registry on a server
  registry-pull --registry URL --dir DIR
                                  write the server&apos;s registry into the folder&apos;s files (the folder
                                  must have none)
  URL is postgresql://USER@HOST:PORT/DATABASE; without --registry, BOLARIS_REGISTRY or the line
  registro=URL of DIR/bolaris.conf names it, else the folder&apos;s files are the registry.
  Questions of the panel are asked on the terminal: s or sim answers Yes, n answers No;
  No answer (an empty line, or the end of the input) takes the default, No; --yes answers Yes.
  Messages are in English as the locale asks (LANG, LC_ALL or LC_MESSAGES en_*),
  Portuguese otherwise.
</translation>
    </message>
    <message>
        <source>tem %1 caracteres em vez de 180</source>
        <translation>length %1 instead of 180</translation>
    </message>
    <message>
        <source>a casa %1 %2 não é um número de 1 a 90</source>
        <translation>cell %1 %2 is not a number 1..90</translation>
    </message>
    <message>
        <source>o número %1 aparece %2 vezes</source>
        <translation>number %1 occurs %2 times</translation>
    </message>
    <message>
        <source>a linha %1 da cartela não sobe em cinco colunas diferentes</source>
        <translation>card row %1 does not ascend in five different columns</translation>
    </message>
    <message>
        <source>o cartão %1 não sobe de cima para baixo na coluna %2</source>
        <translation>ticket %1 column %2 does not ascend downwards</translation>
    </message>
    <message>
        <source>o cartão %1 deixa a coluna %2 vazia</source>
        <translation>ticket %1 leaves column %2 empty</translation>
    </message>
    <message>
        <source>o cartão %1 tem três números na coluna %2</source>
        <translation>ticket %1 holds three numbers in column %2</translation>
    </message>
    <message>
        <source>o cartão %1 tem %2 colunas de dois números em vez de seis</source>
        <translation>ticket %1 has %2 columns of two numbers instead of six</translation>
    </message>
    <message>
        <source>bolaris-cli: a ata foi gravada com esse aviso, mas o sorteio não está comprovado pelo registro</source>
        <translation>bolaris-cli: the minutes were written with that warning, but the log does not prove the draw</translation>
    </message>
    <message>
        <source>; cartelas que concorreram danificadas no registro</source>
        <translation>; the competing cards are damaged in the log</translation>
    </message>
    <message>
        <source>bolaris-cli: a cadeia de selos do sorteio %1 no registro de sorteios de %2 está rompida: %3</source>
        <translation>bolaris-cli: the chain of seals of draw %1 in the draw log of %2 is broken: %3</translation>
    </message>
    <message>
        <source> (reconhecido na pedra </source>
        <translation> (recognised at ball </translation>
    </message>
    <message>
        <source> (desfeito ao retirar a pedra </source>
        <translation> (undone by taking back ball </translation>
    </message>
    <message>
        <source>bolaris-cli: as cartelas que concorreram no sorteio %1 estão danificadas no registro de sorteios de %2</source>
        <translation>bolaris-cli: the cards that competed in draw %1 are damaged in the draw log of %2</translation>
    </message>
</context>
<context>
    <name>bolaris::ServerRegistry</name>
    <message>
        <source>O servidor do registro de validação (%1) %2.</source>
        <translation>The validation registry&apos;s server (%1) %2.</translation>
    </message>
    <message>
        <source> Nada foi registrado.</source>
        <translation> Nothing was registered.</translation>
    </message>
    <message>
        <source> O programa volta a usar o servidor sozinho assim que ele responder.</source>
        <translation> The program uses the server again by itself as soon as it answers.</translation>
    </message>
    <message>
        <source>não pode ser alcançado</source>
        <translation>cannot be reached</translation>
    </message>
    <message>
        <source>O servidor do registro de validação (%1) parou de responder enquanto confirmava a operação: ela pode ter sido registrada ou não. Confira a lista quando o servidor voltar; o programa volta a usar o servidor sozinho assim que ele responder.</source>
        <translation>The validation registry&apos;s server (%1) stopped answering while it confirmed the operation: it may or may not have been registered. Check the list when the server is back; the program uses the server again by itself as soon as it answers.</translation>
    </message>
    <message>
        <source>não pôde gravar: o disco do servidor está cheio. Libere espaço nele</source>
        <translation>could not write: the server&apos;s disk is full. Free space on it</translation>
    </message>
    <message>
        <source>não pôde fazer a operação agora: o registro está ocupado por outra mesa, que pode ter perdido a conexão no meio de uma operação (o servidor a libera em alguns segundos)</source>
        <translation>could not do the operation now: the registry is busy with another desk, which may have lost its connection in the middle of an operation (the server frees it within a few seconds)</translation>
    </message>
    <message>
        <source>não terminou a operação a tempo: o servidor está sobrecarregado</source>
        <translation>did not finish the operation in time: the server is overloaded</translation>
    </message>
    <message>
        <source>desfez a operação por um conflito com outra mesa: tente de novo</source>
        <translation>undid the operation because of a conflict with another desk: try again</translation>
    </message>
    <message>
        <source>está sem memória</source>
        <translation>is out of memory</translation>
    </message>
    <message>
        <source>não aceita mais conexões: há conexões demais abertas nele</source>
        <translation>accepts no more connections: too many are open on it</translation>
    </message>
    <message>
        <source>só aceita leituras agora (banco somente leitura, ou um servidor réplica)</source>
        <translation>accepts only reads now (a read-only database, or a replica server)</translation>
    </message>
    <message>
        <source>não tem o banco %1: confira o endereço do registro</source>
        <translation>has no database %1: check the registry&apos;s address</translation>
    </message>
    <message>
        <source>não aceita o usuário %1 deste computador no banco %2: confira o usuário no endereço do registro e o arquivo pg_hba.conf do servidor</source>
        <translation>does not accept this computer&apos;s user %1 in database %2: check the user in the registry&apos;s address and the server&apos;s file pg_hba.conf</translation>
    </message>
    <message>
        <source>não deixa o usuário %1 criar as tabelas do registro no banco %2 (sem permissão no esquema public): crie o banco com esse usuário como dono (createdb --owner %1 %2) ou dê a ele essa permissão</source>
        <translation>does not let user %1 create the registry&apos;s tables in database %2 (no permission on schema public): create the database with that user as its owner (createdb --owner %1 %2) or give the user that permission</translation>
    </message>
    <message>
        <source>não deixa o usuário %1 %2 o registro no banco %3 (sem permissão nas tabelas validadas e cartoes)</source>
        <translation>does not let user %1 %2 the registry in database %3 (no permission on the tables validadas and cartoes)</translation>
    </message>
    <message>
        <source>alterar</source>
        <translation>change</translation>
    </message>
    <message>
        <source>ler</source>
        <translation>read</translation>
    </message>
    <message>
        <source>não tem mais as tabelas do registro no banco %1 como o programa as fez (foram apagadas ou alteradas)</source>
        <translation>no longer has the registry&apos;s tables in database %1 as the program made them (they were removed or changed)</translation>
    </message>
    <message>
        <source>teve um erro interno (código %1)</source>
        <translation>had an internal error (code %1)</translation>
    </message>
    <message>
        <source>recusou os dados por uma regra das tabelas (código %1)</source>
        <translation>refused the data by a rule of the tables (code %1)</translation>
    </message>
    <message>
        <source>recusou a operação (código %1)</source>
        <translation>refused the operation (code %1)</translation>
    </message>
    <message>
        <source>desconhecido</source>
        <translation>unknown</translation>
    </message>
    <message>
        <source>O endereço do registro não é válido: %1. A forma é postgresql://USUÁRIO@SERVIDOR:PORTA/BANCO (linha registro= de %2 ou %3).</source>
        <translation>The registry&apos;s address is not valid: %1. Its form is postgresql://USER@SERVER:PORT/DATABASE (the line registro= of %2, or %3).</translation>
    </message>
    <message>
        <source>O registro de validação no servidor %1 não pode ser usado: a biblioteca do PostgreSQL (libpq5) não pôde ser carregada (%2).</source>
        <translation>The validation registry on server %1 cannot be used: PostgreSQL&apos;s library (libpq5) could not be loaded (%2).</translation>
    </message>
    <message>
        <source>pede a senha do usuário %1, que não está neste computador: ponha-a em ~/.pgpass ou em PGPASSWORD</source>
        <translation>asks for the password of user %1, which is not on this computer: put it in ~/.pgpass or in PGPASSWORD</translation>
    </message>
    <message>
        <source>recusou a senha do usuário %1: confira ~/.pgpass ou PGPASSWORD</source>
        <translation>refused the password of user %1: check ~/.pgpass or PGPASSWORD</translation>
    </message>
    <message>
        <source>%1 não é uma tabela</source>
        <translation>%1 is not a table</translation>
    </message>
    <message>
        <source>as colunas de %1 não são as do programa (%2)</source>
        <translation>the columns of %1 are not the program&apos;s (%2)</translation>
    </message>
    <message>
        <source>%1 tem regras que o programa não conhece</source>
        <translation>%1 has rules the program does not know</translation>
    </message>
    <message>
        <source>as tabelas feitas pelo programa não são encontradas (confira o search_path do usuário)</source>
        <translation>the tables the program made are not found (check the user&apos;s search_path)</translation>
    </message>
    <message>
        <source>O banco %1 do servidor do registro de validação (%2) tem tabelas validadas e cartoes que não foram feitas por este programa: %3. Para que nenhuma cartela seja registrada duas vezes, o registro não é usado: corrija as tabelas ou use um banco vazio, onde o programa as faz.</source>
        <translation>Database %1 of the validation registry&apos;s server (%2) has tables validadas and cartoes that this program did not make: %3. So that no card is registered twice, the registry is not used: correct the tables or use an empty database, where the program makes them.</translation>
    </message>
</context>
</TS>
