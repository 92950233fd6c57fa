// The page's course: read a code and pair, or come back paired; then send and receive until
// the page is closed.
import { Client } from './core/client';
import { guessDevice } from './core/device';
import { randomId } from './core/ids';
import { Invite, parseInvite } from './core/invite';
import { batchesOf, signatureOf } from './core/manifest';
import { OutboxWatcher } from './core/outbox';
import { ApiError, NetworkError, Offer } from './core/protocol';
import { OfferSaver } from './core/receive';
import { Retrier, Wakeup, realClock } from './core/retry';
import { TransferSender } from './core/sender';
import { Pairing, PageStore } from './core/storage';
import { endTitle, sayError, texts } from './core/texts';
import { deliverToDownloads } from './web/deliver';
import { PageHasher } from './web/hasher';
import { laneTransport } from './web/send_lanes';
import { WorkerPool, moduleWorker } from './web/worker_pool';
import { xhrUpload } from './web/xhr_upload';
import { Home, homeScreen } from './ui/home';
import { OfferCard } from './ui/offer_card';
import { SendCard } from './ui/send_card';
import { busyScreen, messageScreen, pairScreen, waitingScreen, welcomeScreen } from './ui/screens';
import { Shell } from './ui/shell';

// Workers that send small files side by side, as many as go at once.
const sendWorkers = 5;

export interface Environment {
  root: HTMLElement;
  fragment: string;
  hashWorkerUrl: string;
  sendWorkerUrl: string;
}

// Reads the model where the browser tells it (Chrome on Android); other browsers have no hints.
async function browserModel(): Promise<string | undefined> {
  const hints = (navigator as Navigator & { userAgentData?: { getHighEntropyValues(h: string[]): Promise<{ model?: string }> } }).userAgentData;
  try {
    return (await hints?.getHighEntropyValues(['model']))?.model;
  } catch {
    return undefined;
  }
}

export class App {
  private readonly store = new PageStore(localStorage);
  private readonly client = new Client((url, init) => fetch(url, init));
  private readonly wakeup = new Wakeup();
  private readonly shell: Shell;
  private workers: { lanes: WorkerPool; hasher: PageHasher } | null = null;
  private watcher: OutboxWatcher | null = null;
  private pairing: Pairing | null = null;
  private home: Home | null = null;
  private sends: Promise<void> = Promise.resolve();
  private readonly offerCards = new Map<string, OfferCard>();
  private readonly unreachable = new Set<string>();
  private ended = false;

  constructor(private readonly env: Environment) {
    this.shell = new Shell(env.root, () => this.wakeup.wake());
    document.addEventListener('visibilitychange', () => {
      if (document.visibilityState === 'visible') this.wakeup.wake();
    });
    window.addEventListener('online', () => this.wakeup.wake());
  }

  async start(): Promise<void> {
    if (this.env.fragment) {
      const read = parseInvite(this.env.fragment);
      if (!read.ok) return this.end(texts.welcomeTitle, texts.invite[read.problem]);
      return this.pairWith(read.invite);
    }
    const pairing = this.store.pairing();
    if (!pairing) return this.shell.show(welcomeScreen());
    return this.open(pairing);
  }

  // Asks until the computer answers, telling the user meanwhile.
  private async untilReached<T>(what: string, computer: string, call: () => Promise<T>): Promise<T> {
    const retrier = new Retrier(realClock, this.wakeup);
    for (;;) {
      try {
        const result = await call();
        this.setUnreachable(what, computer, null);
        return result;
      } catch (error) {
        if (!(error instanceof NetworkError)) throw error;
        this.setUnreachable(what, computer, error);
        await retrier.pause(error);
      }
    }
  }

  private setUnreachable(what: string, computer: string, error: Error | null): void {
    if (error) {
      if (!this.unreachable.has(what)) console.warn(`Tolka: ${what}: ${error.message}`);
      this.unreachable.add(what);
    } else {
      this.unreachable.delete(what);
    }
    if (this.unreachable.size > 0) this.shell.showBanner(sayError(new NetworkError(''), computer).text, true);
    else this.shell.hideBanner();
  }

  private end(title: string, text: string): void {
    this.ended = true;
    this.watcher?.stop();
    this.shell.hideBanner();
    this.shell.show(messageScreen(title, text, 'message'));
    this.shell.announce(text);
  }

  private async pairWith(invite: Invite): Promise<void> {
    this.shell.setComputer(invite.name);
    this.shell.show(busyScreen(texts.lookingUp));
    try {
      const info = await this.untilReached('info', invite.name, () => this.client.info());
      if (info.id !== invite.receiverId) return this.end(texts.otherComputerTitle, texts.otherComputer);
      this.shell.setComputer(info.name);
      const guess = guessDevice({ userAgent: navigator.userAgent, maxTouchPoints: navigator.maxTouchPoints, model: await browserModel() });
      const name = this.store.pairing()?.deviceName ?? guess.name;
      const form = pairScreen(info.name, name, (chosen) => void this.askToPair(invite, info.name, chosen, guess.platform, form.setBusy));
      this.shell.show(form.root);
      form.root.querySelector('input')?.focus();
    } catch (error) {
      this.end(endTitle(error), sayError(error, invite.name).text);
    }
  }

  private async askToPair(invite: Invite, computer: string, name: string, platform: string, setBusy: (b: boolean) => void): Promise<void> {
    setBusy(true);
    const form = this.shell.content.firstElementChild;
    this.shell.show(waitingScreen(computer));
    this.shell.announce(texts.waitingFor(computer));
    const deviceId = this.store.deviceId(() => randomId());
    try {
      const answer = await this.client.pair(invite.secret, { id: deviceId, name, platform });
      const pairing: Pairing = { token: answer.token, receiverId: answer.receiver.id, receiverName: answer.receiver.name, deviceId, deviceName: name };
      this.store.savePairing(pairing);
      this.shell.announce(texts.paired(pairing.receiverName));
      await this.open(pairing);
    } catch (error) {
      const said = sayError(error, computer);
      // Busy, or no answer: the code is still good, so the same form is offered again.
      if (said.next === 'retry' && form) {
        setBusy(false);
        this.shell.show(form);
        this.shell.showBanner(said.text, false);
        this.shell.announce(said.text);
        return;
      }
      this.end(endTitle(error), said.text);
    }
  }

  private async open(pairing: Pairing): Promise<void> {
    this.pairing = pairing;
    this.client.setToken(pairing.token);
    this.shell.setComputer(pairing.receiverName);
    this.home = homeScreen(pairing.receiverName, (files) => this.send(files));
    this.shell.show(this.home.root);
    try {
      const info = await this.untilReached('info', pairing.receiverName, () => this.client.info());
      // Another computer at the stored address: the phone's computer moved to another one.
      if (info.id !== pairing.receiverId) return this.end(texts.movedAwayTitle, texts.movedAway(pairing.receiverName));
    } catch (error) {
      console.warn(`Tolka: the computer's information: ${(error as Error).message}`);
    }
    this.watch(pairing);
  }

  private unpaired(): void {
    if (this.ended || !this.pairing) return;
    this.store.forgetPairing();
    const name = this.pairing.receiverName;
    const refused = new ApiError(401, 'unauthorized', '');
    this.end(endTitle(refused), sayError(refused, name).text);
  }

  private watch(pairing: Pairing): void {
    this.watcher = new OutboxWatcher((wait, signal) => this.client.outbox(wait, signal), realClock, this.wakeup, {
      offers: (offers) => this.showOffers(offers),
      unreachable: (error) => this.setUnreachable('outbox', pairing.receiverName, error),
      refused: () => this.unpaired(),
    });
    void this.watcher.run();
  }

  private send(files: File[]): void {
    const pairing = this.pairing;
    const home = this.home;
    if (!pairing || !home || this.ended) return;
    const signature = signatureOf(files);
    const batches = batchesOf(files, () => randomId());
    const kept = this.store.unfinished(signature, pairing.receiverId);
    if (kept && kept.length === batches.length) kept.forEach((id, i) => (batches[i].transferId = id));
    this.store.rememberTransfer(signature, pairing.receiverId, batches.map((b) => b.transferId));
    const { lanes, hasher } = this.startWorkers();
    let card: SendCard | null = null;
    // Progress comes far more often than frames: the card and the banner follow once a frame.
    let drawing = false;
    const redraw = (): void => {
      if (drawing) return;
      drawing = true;
      requestAnimationFrame(() => {
        drawing = false;
        this.setUnreachable(`send ${batches[0].transferId}`, pairing.receiverName, sender.phase === 'waiting' ? sender.lastFailure : null);
        card?.update();
      });
    };
    const sender = new TransferSender({
      batches,
      transport: {
        announce: (id, entries) => this.client.announce(id, entries),
        ...laneTransport(lanes, () => pairing.token, xhrUpload(() => pairing.token)),
        cancel: (id) => this.client.cancel(id),
      },
      hasher,
      clock: realClock,
      wakeup: this.wakeup,
      newTransferId: () => randomId(),
      onChange: redraw,
      onTransferIds: (ids) => this.store.rememberTransfer(signature, pairing.receiverId, ids),
    });
    const cancel = async (): Promise<void> => {
      const afterStop = sender.phase === 'stopped';
      await sender.cancel();
      if (!afterStop) return;
      this.store.forgetTransfer(signature);
      shown.showResult(texts.cancelled, false);
      this.shell.announce(texts.cancelled);
    };
    const retry = (): void => {
      shown.root.remove();
      this.send(files);
    };
    card = new SendCard(sender, pairing.receiverName, () => Date.now(), { cancel: () => void cancel(), retry });
    home.transfers.prepend(card.root);
    const shown = card;
    this.sends = this.sends.then(async () => {
      this.shell.announce(texts.sending(files.length, pairing.receiverName));
      const outcome = await sender.run();
      this.setUnreachable(`send ${batches[0].transferId}`, pairing.receiverName, null);
      shown.update();
      if (outcome.kind === 'finished') {
        this.store.forgetTransfer(signature);
        const text = outcome.damaged.length > 0 ? texts.damagedSome(outcome.damaged) : texts.arrived(files.length);
        shown.showResult(text, outcome.damaged.length > 0);
        this.shell.announce(outcome.damaged.length > 0 ? text : `${texts.sent(files.length, pairing.receiverName)}. ${text}`);
      } else if (outcome.kind === 'cancelled') {
        this.store.forgetTransfer(signature);
        shown.showResult(texts.cancelled, false);
        this.shell.announce(texts.cancelled);
      } else {
        if (outcome.error instanceof ApiError && outcome.error.status === 401) return this.unpaired();
        if (outcome.error instanceof ApiError && outcome.error.code === 'cancelled') this.store.forgetTransfer(signature);
        const said = sayError(outcome.error, pairing.receiverName, outcome.fileName);
        shown.showResult(said.text, true, said.next === 'retry');
        this.shell.announce(said.text);
      }
    });
  }

  private startWorkers(): { lanes: WorkerPool; hasher: PageHasher } {
    if (!this.workers) {
      const lanes = new WorkerPool(moduleWorker(this.env.sendWorkerUrl), sendWorkers);
      this.workers = { lanes, hasher: new PageHasher(new WorkerPool(moduleWorker(this.env.hashWorkerUrl), 1), lanes) };
    }
    return this.workers;
  }

  private showOffers(offers: Offer[]): void {
    const home = this.home;
    const pairing = this.pairing;
    if (!home || !pairing) return;
    const current = new Set(offers.map((o) => o.id));
    for (const [id, card] of this.offerCards) {
      // Withdrawn on the computer before the user chose.
      if (!current.has(id) && !card.root.classList.contains('chosen')) {
        card.root.remove();
        this.offerCards.delete(id);
      }
    }
    for (const offer of offers) {
      if (this.offerCards.has(offer.id) || offer.files.every((f) => f.done)) continue;
      const card: OfferCard = new OfferCard(offer, pairing.receiverName, () => void this.save(card, pairing), () => void this.decline(card, pairing));
      this.offerCards.set(offer.id, card);
      home.offers.append(card.root);
      this.shell.announce(texts.offerArrived(card.root.querySelector('h2')?.textContent ?? ''));
    }
  }

  private async save(card: OfferCard, pairing: Pairing): Promise<void> {
    card.root.classList.add('chosen');
    const saver = new OfferSaver(
      card.offer,
      {
        get: (transferId, fileId) => async (start, signal) => {
          const response = await this.client.download(transferId, fileId, start, signal);
          return { status: response.status, body: response.body };
        },
        delivered: (transferId, fileId) => this.client.delivered(transferId, fileId),
      },
      deliverToDownloads,
      realClock,
      this.wakeup,
      () => {
        this.setUnreachable(`receive ${card.offer.id}`, pairing.receiverName, saver.phase === 'waiting' ? new NetworkError('') : null);
        card.update();
      },
    );
    card.follow(saver);
    this.shell.announce(texts.receiving(saver.files.length, pairing.receiverName));
    const outcome = await saver.save();
    this.setUnreachable(`receive ${card.offer.id}`, pairing.receiverName, null);
    if (outcome.kind === 'finished') {
      const saved = saver.files.filter((f) => f.phase === 'saved').length;
      const text = outcome.changed.length > 0 ? texts.changedSome(outcome.changed, pairing.receiverName) : texts.received(saved);
      card.showResult(text, outcome.changed.length > 0);
      this.shell.announce(text);
      return;
    }
    if (outcome.error instanceof ApiError && outcome.error.status === 401) return this.unpaired();
    const said = sayError(outcome.error, pairing.receiverName);
    card.showResult(said.text, true);
    this.shell.announce(said.text);
  }

  private async decline(card: OfferCard, pairing: Pairing): Promise<void> {
    card.root.classList.add('chosen');
    card.setBusy(true);
    try {
      await this.untilReached(`decline ${card.offer.id}`, pairing.receiverName, () => this.client.decline(card.offer.id));
      card.showResult(texts.declined, false);
      this.shell.announce(texts.declined);
    } catch (error) {
      if (error instanceof ApiError && error.status === 401) return this.unpaired();
      card.setBusy(false);
      card.showResult(sayError(error, pairing.receiverName).text, true);
    }
  }
}
