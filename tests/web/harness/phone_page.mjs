// The phone page as a person uses it: opened from the code's address, the Pair button, the file
// picker, the Save of an offer, and the texts it shows. The elements are those web/README.md lists.
const selectors = {
  nameInput: '#device-name',
  pairButton: '#pair-button',
  home: '#send-files',
  // The picker of any kind of file; the photos one takes only images and videos.
  filePicker: '#file-input',
  saveOffer: '[data-testid=offer-save]',
};

export class PhonePage {
  constructor(page) {
    this.page = page;
  }

  // As the camera opens it: a page loaded afresh, even where only the part after "#" differs.
  async open(address) {
    await this.page.goto('about:blank');
    await this.page.goto(address, { waitUntil: 'load' });
  }

  // Pairs from the open code, under `name` if given; the computer answers elsewhere.
  async pair({ name } = {}) {
    if (name !== undefined) {
      const input = await this.page.waitForSelector(selectors.nameInput);
      await input.click({ count: 3 });
      await input.evaluate((element) => { element.value = ''; });
      await input.type(name);
    }
    await this.click(selectors.pairButton);
  }

  // From now on, the file uploads the page starts, as { file, offset } in their order.
  recordUploads() {
    const uploads = [];
    this.page.on('request', (request) => {
      const upload = /\/v1\/transfers\/[^/]+\/files\/([^/?]+)\?offset=(\d+)$/.exec(request.url());
      if (request.method() === 'PUT' && upload) uploads.push({ file: upload[1], offset: Number(upload[2]) });
    });
    return uploads;
  }

  // Saves the offer on show; with several, the first.
  async saveOffer() {
    await this.click(selectors.saveOffer);
  }

  async click(selector, timeout = 15_000) {
    const target = await this.page.waitForSelector(selector, { visible: true, timeout });
    await target.click();
  }

  // Picks files in the page's file picker, as the phone's own picker would hand them over.
  async pick(files) {
    const picker = await this.page.waitForSelector(selectors.filePicker);
    await picker.uploadFile(...files);
  }

  // The paired page, ready to pick files.
  async waitForHome() {
    await this.page.waitForSelector(selectors.home, { visible: true, timeout: 30_000 });
  }

  text() {
    return this.page.evaluate(() => document.body.innerText);
  }

  // Waits until the page shows `text` (or matches a RegExp).
  async waitForText(text, timeout = 30_000) {
    try {
      await this.page.waitForFunction(
        (wanted, isPattern) => (isPattern ? new RegExp(wanted, 'u').test(document.body.innerText) : document.body.innerText.includes(wanted)),
        { timeout, polling: 100 },
        text instanceof RegExp ? text.source : text,
        text instanceof RegExp,
      );
    } catch (error) {
      throw new Error(`the page never showed "${text}"; it shows:\n${await this.text().catch(() => '?')}`, { cause: error });
    }
  }
}
