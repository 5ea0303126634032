'use strict';
(function () {
  const quadro = document.getElementById('quadro');
  const pedras = [];
  for (let n = 1; n <= 90; n++) {
    const p = document.createElement('div');
    p.className = 'pedra';
    p.dataset.ball = String(n);
    p.textContent = String(n);
    quadro.appendChild(p);
    pedras[n] = p;
  }
  const lista = (id, itens) => {
    const ul = document.getElementById(id);
    ul.replaceChildren(...itens.map(t => { const li = document.createElement('li'); li.textContent = t; return li; }));
  };
  acompanharSorteio(estado => {
    const sorteadas = new Set(estado.pedras || []);
    for (let n = 1; n <= 90; n++) pedras[n].classList.toggle('sorteada', sorteadas.has(n));
    const ultima = document.getElementById('ultima');
    ultima.textContent = estado.ultima ? String(estado.ultima) : '–';
    ultima.classList.toggle('retirada', !!estado.ultimaRetirada);
    // A ball taken back is shown as such, never as the last ball drawn.
    document.getElementById('ultimaTitulo').textContent = estado.ultimaRetirada ? 'PEDRA RETIRADA' : 'ÚLTIMA PEDRA';
    document.getElementById('sorteadas').textContent = String(estado.sorteadas || 0);
    // A draw that has ended stays in sight, said to be over, until the next one starts.
    document.getElementById('emJogoTitulo').textContent = estado.encerrado ? 'SORTEIO ENCERRADO' : 'EM JOGO';
    lista('premios', estado.premios || []);
    // A prize found after the ball that completed it names both; one a ball
    // taken back undid stays listed as undone.
    const vencedor = v => `${v.premio} — Cartela ${v.cartela} série ${v.serie} (pedra ${v.pedra}` +
      (v.reconhecidaNa ? `, reconhecido na pedra ${v.reconhecidaNa})` : ')');
    lista('vencedores', (estado.vencedores || []).map(vencedor).concat(
      (estado.desfeitos || []).map(v => `${vencedor(v)} — desfeito ao retirar a pedra ${v.retirada}`)));
  });
})();
