// Speed over the last few seconds, so a pause or a burst fades out of the estimate.
const windowMs = 5000;

export class RateMeter {
  private samples: { at: number; bytes: number }[] = [];

  add(at: number, totalBytes: number): void {
    this.samples.push({ at, bytes: totalBytes });
    while (this.samples.length > 2 && at - this.samples[1].at >= windowMs) this.samples.shift();
  }

  reset(): void {
    this.samples = [];
  }

  // Bytes per second, or 0 until a second of samples has come in.
  rate(): number {
    if (this.samples.length < 2) return 0;
    const first = this.samples[0];
    const last = this.samples[this.samples.length - 1];
    const ms = last.at - first.at;
    return ms < 1000 ? 0 : ((last.bytes - first.bytes) * 1000) / ms;
  }
}
