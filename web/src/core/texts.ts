// Every text the page shows. Names and file names from the computer are plain text here and
// are put into the page only as text.
import { countOfFiles, formatSize } from './format';
import { InviteProblem } from './invite';
import { ApiError, NetworkError, ProtocolError } from './protocol';

export type NextStep = 'retry' | 'rescan' | 'none';

export interface Said {
  text: string;
  next: NextStep;
}

const expiredMessage = 'This pairing code has expired. Show a new one on the computer.';
const shortfall = /\((\d+) more bytes needed\)/;

const quoted = (name: string): string => `“${name}”`;

export const texts = {
  welcomeTitle: 'Connect this phone',
  welcomeBody: 'Open Tolka on your computer and choose “Pair a phone”. Then scan the code it shows with this phone’s camera.',
  pairTitle: (computer: string) => `Pair with ${computer}`,
  pairIntro: 'This phone will be able to send files to this computer and receive files from it.',
  nameLabel: 'This phone’s name',
  nameHint: 'The computer shows this name in its list of phones.',
  pairButton: 'Pair',
  lookingUp: 'Looking for the computer…',
  waitingFor: (computer: string) => `Waiting for ${computer}…`,
  approveHint: 'Approve this phone on the computer to finish pairing.',
  paired: (computer: string) => `Paired with ${computer}.`,
  otherComputerTitle: 'Another computer',
  movedAwayTitle: 'Computer moved',
  otherComputer: 'This code belongs to another computer than the one at this address. Scan the code again.',
  movedAway: (computer: string) =>
    `${computer} isn’t at this address any more. Open Tolka on the computer, choose “Pair a phone” and scan the new code.`,
  invite: {
    version: 'This code is from another version of Tolka. Update Tolka on the computer and scan its code again.',
    incomplete: 'This code is incomplete. Scan it again from the computer.',
    encoding: 'This code is damaged. Scan it again from the computer.',
  } satisfies Record<InviteProblem, string>,
  sendFiles: 'Send files',
  sendMedia: 'Photos & videos',
  pickHint: (computer: string) => `Pick photos, videos or any files to send to ${computer}.`,
  tryNow: 'Try now',
  cancel: 'Cancel',
  dismiss: 'Dismiss',
  save: 'Save',
  decline: 'Decline',
  sending: (n: number, computer: string) => `Sending ${countOfFiles(n)} to ${computer}`,
  sent: (n: number, computer: string) => `Sent ${countOfFiles(n)} to ${computer}`,
  arrived: (n: number) => (n === 1 ? 'It arrived intact.' : `All ${n} arrived intact.`),
  notSent: (n: number, computer: string) => `Couldn’t send ${countOfFiles(n)} to ${computer}`,
  cancelledTitle: (n: number, computer: string) => `Stopped sending ${countOfFiles(n)} to ${computer}`,
  tryAgain: 'Try again',
  sentSome: (sent: number, n: number) => `${sent} of ${countOfFiles(n)} sent`,
  latestFiles: 'Latest files',
  fileSent: 'Sent',
  connecting: 'Connecting…',
  reconnecting: (computer: string, seconds: number) => `Lost ${computer}. Trying again in ${seconds}\u00a0s…`,
  cancelled: 'Cancelled.',
  progress: (held: number, total: number) => `${formatSize(held)} of ${formatSize(total)}`,
  receiving: (n: number, computer: string) => `Receiving ${countOfFiles(n)} from ${computer}`,
  received: (n: number) => `Saved ${countOfFiles(n)}. Find them in this phone’s downloads.`,
  declined: 'Declined.',
  damagedSome: (names: string[]) => `${names.map(quoted).join(', ')} arrived damaged twice and ${names.length === 1 ? 'was' : 'were'} not saved. Send ${names.length === 1 ? 'it' : 'them'} again.`,
  changedSome: (names: string[], computer: string) =>
    `${names.map(quoted).join(', ')} changed on ${computer} after ${names.length === 1 ? 'it was' : 'they were'} offered and can’t be received.`,
  offerArrived: (summary: string) => `New: ${summary}`,
  computerNameFallback: 'the computer',
};

// The heading over a text of sayError's on a screen that ends the course.
export function endTitle(error: unknown): string {
  if (!(error instanceof ApiError)) return 'Can’t pair';
  switch (error.code) {
    case 'unauthorized':
      return 'No longer paired';
    case 'bad_secret':
      return error.message === expiredMessage ? 'Code expired' : 'Code didn’t work';
    case 'declined':
      return 'Not accepted';
    default:
      return 'Can’t pair';
  }
}

export function sayError(error: unknown, computer: string, fileName?: string): Said {
  const file = fileName ? quoted(fileName) : 'A file';
  if (error instanceof NetworkError) return { text: `Can’t reach ${computer}. Is this phone on the same Wi-Fi?`, next: 'retry' };
  if (error instanceof ProtocolError) {
    return { text: `${computer} gave an answer this page doesn’t understand (${error.message}).`, next: 'retry' };
  }
  if (error instanceof ApiError) {
    switch (error.code) {
      case 'unauthorized':
        return { text: `This phone is no longer paired with ${computer}. Scan a new code.`, next: 'rescan' };
      case 'bad_secret':
        return error.message === expiredMessage
          ? { text: `This code has expired. Show a new one on ${computer} and scan it again.`, next: 'rescan' }
          : { text: `This code didn’t work. Scan the code on ${computer} again.`, next: 'rescan' };
      case 'declined':
        return { text: `${computer} didn’t accept this phone. Scan a new code to try again.`, next: 'rescan' };
      case 'busy':
        return { text: `Another phone is waiting for approval on ${computer}. Try again once it’s answered.`, next: 'retry' };
      case 'insufficient_storage': {
        const missing = shortfall.exec(error.message);
        return missing
          ? { text: `Not enough free space on ${computer}: ${formatSize(Number(missing[1]))} more is needed.`, next: 'retry' }
          : { text: `The disk of ${computer} is full. Free some space there, then try again.`, next: 'retry' };
      }
      case 'cancelled':
        return { text: `Cancelled on ${computer}.`, next: 'none' };
      case 'checksum_mismatch':
        return { text: `${file} arrived damaged twice. Send it again.`, next: 'none' };
      case 'source_changed':
        return { text: `${file} was changed or deleted on ${computer}, so it can’t be received.`, next: 'none' };
      case 'not_found':
        return { text: `${computer} no longer has these files.`, next: 'none' };
      case 'manifest_mismatch':
        return { text: `${computer} holds other files under this transfer. Pick the files again.`, next: 'none' };
      case 'too_much_data':
        return { text: `${file} changed while it was being sent. Pick it again.`, next: 'none' };
      case 'bad_request':
        if (error.message === 'a transfer needs 1 to 10000 files') {
          return { text: 'Too many files at once. Pick at most 10,000.', next: 'none' };
        }
        if (error.message === 'bad file name') return { text: `${file} has a name ${computer} can’t take.`, next: 'none' };
        return { text: `${computer} refused this: ${error.message}`, next: 'none' };
      default:
        return { text: `Something went wrong on ${computer}: ${error.message || `error ${error.status}`}`, next: 'retry' };
    }
  }
  if (error instanceof Error && (error.name === 'NotReadableError' || error.name === 'NotFoundError')) {
    return { text: `${file} can’t be read any more on this phone. Pick it again.`, next: 'none' };
  }
  return { text: `Something went wrong: ${error instanceof Error ? error.message : String(error)}`, next: 'retry' };
}
