/*
 * Holds the manual as text built into the program: a general page, a page for each command, and a
 * one-line usage text. helpText picks a page by the command's name and falls back on the general
 * one, while commandsWithPages lists the names that have their own. The list and the choice are
 * kept by hand and must agree. The pages repeat facts that the code decides, such as exit codes,
 * waiting times and folder names, so a change there needs one here.
 */
#include "tools/tolka-send/help.h"

namespace tolka::send {

namespace {

// The general page. As a raw string it shows line breaks, quotes and backslashes as typed, but a
// closing parenthesis directly followed by a double quote would end it early. The text starts
// right after the opening parenthesis, so no blank line comes before NAME, and the last line break
// ends the page with a newline. The numbers under EXIT STATUS are the values of ExitCode in
// exit_codes.h; a code added there needs an entry here, or scripts meet a number the manual does
// not explain.
constexpr std::string_view overview = R"(NAME
    tolka-send - send files to a Tolka receiver and fetch files from it, as a phone would

SYNOPSIS
    tolka-send pair URI [--name NAME]
    tolka-send send PATH... [--to NAME-OR-ID] [--limit-rate RATE] [--retry-for SECONDS]
    tolka-send receive [--dir DIR] [--follow] [--to NAME-OR-ID] [--limit-rate RATE]
                       [--retry-for SECONDS]
    tolka-send decline TRANSFER-ID [--to NAME-OR-ID]
    tolka-send info
    tolka-send cancel TRANSFER-ID [--to NAME-OR-ID]
    tolka-send unpair [--to NAME-OR-ID]
    tolka-send COMMAND --help
    tolka-send --version

DESCRIPTION
    tolka-send talks to Tolka on another computer over HTTPS on the local network, the way the
    Tolka phone app does. Pair once with the invitation text that Tolka shows under its pairing
    QR code, then send files and folders, and receive the files that computer queues for this
    device. Transfers resume where they stopped: after a lost connection, after the other
    computer restarts, and when the same command is run again.

    Each command has its own page: tolka-send COMMAND --help. Messages, warnings and progress
    go to standard error; standard output carries only results (the paths receive saved, the
    lines info prints), so that scripts can read it.

OPTIONS
    These go with every command, before or after it.
    -q, --quiet
        No progress and no messages on standard error, only warnings and errors.
    -v, --verbose
        A line on standard error for every file sent.
    -h, --help
        This page, or the page of the command given.
    --version
        The version of tolka-send.

FILES
    $XDG_CONFIG_HOME/tolka-send/config.json (default ~/.config/tolka-send/config.json)
        The device id, the paired computers with their tokens, and unfinished transfers.
        Readable by its owner only.

EXIT STATUS
    0
        Success.
    1
        Any other failure: the transfer was cancelled, the computer gave an answer this
        program does not understand, the configuration cannot be read.
    64
        The command line is wrong.
    66
        Some files could not be read and were skipped with a warning each (missing,
        unreadable, pipes, sockets, devices, links that lead nowhere, folders that cannot be
        listed, files that vanished or changed while they were sent); the others were sent.
        For receive: some offered files could not be fetched.
    69
        The computer could not be reached (by send and receive: for --retry-for seconds).
    73
        The computer has no room for the files.
    76
        Another computer answers at the paired address: its certificate differs from the
        pairing. tolka-send does not wait for the right one; pair again if the computer was
        set up anew.
    77
        Refused: nothing is paired, the computer no longer accepts this device, or it
        declined the pairing or the invitation has expired.

EXAMPLES
    In a script: send a folder, and tell a full disk from a computer that is away.
        tolka-send send -q ~/Pictures/2024
        case $? in
          0) echo sent ;;
          66) echo "sent, but some files were skipped" ;;
          69) echo "the computer is away; try later" ;;
          73) echo "the computer's disk is full" ;;
          *) echo "failed" ;;
        esac
)";

// The saved items named here are members of Pairing; a new member that matters to users belongs in
// this list. Computers with equal names can both be paired, because Config::choose also accepts an
// id. The invitation in the example stands in single quotes because a shell would otherwise take
// each & as the end of a command.
constexpr std::string_view pairPage = R"(NAME
    tolka-send pair - pair with a computer that shows a Tolka invitation

SYNOPSIS
    tolka-send pair URI [--name NAME]

DESCRIPTION
    URI is the invitation text that Tolka shows under its pairing QR code (its "copy for the
    test sender" button copies it); it begins with tolka://pair?. The address of the code for
    a phone's camera, https://ADDRESS:PORT/web/#v=1&..., works too. tolka-send tries the
    invitation's addresses in order, accepts only the certificate whose fingerprint the
    invitation names, and asks the computer to pair. The user of that computer must approve
    within a minute. The pairing (the computer's id, name, addresses, port, certificate
    fingerprint and this device's token) is saved; pairing again with the same computer
    replaces it. Several computers may be paired.

OPTIONS
    --name NAME
        The name the computer shows for this device (1 to 100 characters). The default is
        this computer's host name.

EXIT STATUS
    0 when paired, 64 when the command line or the invitation text is wrong, 69 when the
    computer could not be reached, 76 when another computer answered, 77 when the pairing was
    declined or the invitation has expired, 1 for any other failure.

EXAMPLE
    tolka-send pair 'tolka://pair?v=1&id=...&n=My+PC&h=192.168.1.20&p=52530&fp=...&s=...'
)";

// Continuing the same send depends on the PendingTransfer entries in the configuration, which
// record the computer and a key for the list of files. A file that changes on the way is noticed
// by FileSource, whose SourceError says so. RATE counts in powers of 1024, so 500K is 512000 bytes
// per second and 10M is 10485760. The limits on sending side by side are written out as plain
// numbers and have to follow the code that sets them.
constexpr std::string_view sendPage = R"(NAME
    tolka-send send - send files and folders to a paired computer

SYNOPSIS
    tolka-send send PATH... [--to NAME-OR-ID] [--limit-rate RATE] [--retry-for SECONDS]

DESCRIPTION
    Sends the files named, and every file inside the folders named, as one transfer. The
    computer saves each file in its save folder under a name of its own choosing that never
    overwrites anything, and checks every file against its SHA-256. Links to files are sent
    as the files they lead to; links to folders are not followed. What cannot be sent (a
    missing or unreadable file, a pipe, a socket, a device, a link that leads nowhere, a
    folder that cannot be listed, a file that vanishes or changes while it is sent) is
    skipped with a warning, and the rest is sent. A transfer with files skipped stays
    unfinished on the computer: once they can be read again, the same send sends only them.

    On a terminal a progress line on standard error shows the bytes sent, the rate and the
    time left; otherwise only a one-line summary is printed when the transfer is done. The
    transfer id is printed when the transfer starts.

    When the connection is lost or the computer restarts, tolka-send tries again, waiting
    half a second at first and up to ten seconds between attempts, and continues each file
    from the byte count the computer holds. Running the same send again (same computer, same
    files, unchanged) continues the unfinished transfer instead of starting over. A file
    that arrives damaged is sent again from its first byte.

    tolka-send stops at once with a one-line reason when another computer answers at the
    paired address (its certificate differs), when the transfer was cancelled on the
    computer, when the computer is out of space, when it no longer accepts this device (pair
    again), and on any other refusal. More than 10000
    files are sent as several transfers, one after the other. Files of up to 16 MiB that
    follow each other are sent side by side: up to thirty-two at a time, over as many
    connections, when they average 256 KiB or less (at most four of them over 1 MiB), and four
    at a time otherwise; larger files one at a time.

OPTIONS
    --to NAME-OR-ID
        The paired computer to send to; needed when more than one is paired.
    --limit-rate RATE
        Send at most RATE bytes per second on average, one file at a time. RATE may end
        in K, M or G (powers of 1024), for example 500K or 10M.
    --retry-for SECONDS
        Give up when the computer could not be reached for this long (default 120).

EXIT STATUS
    0 when every file was saved, 66 when some were skipped and the others saved, 64 when the
    command line is wrong, 69 when the computer could not be reached, 73 when it has no
    room, 76 when another computer answers at its address, 77 when it refused this device,
    1 when the transfer stopped for another reason.

EXAMPLES
    tolka-send send holiday.jpg notes.txt
    tolka-send send ~/Pictures/2024 --to "My PC" --limit-rate 5M
    tolka-send send -q --retry-for 600 /srv/backup/today
)";

// Describes what OutboxFetcher does: the 30 seconds are its longestWait, and DIR/.tolka-receive is
// the folder its stateDir builds on. Statuses 0 and 66 are what its run returns, which happens
// only without --follow. In the last example the raw string keeps \n as a backslash and an n, as
// xargs expects it; in an ordinary literal it would break the line. Splitting only at line ends
// keeps paths with spaces whole, which works because receive prints one path per line.
constexpr std::string_view receivePage = R"(NAME
    tolka-send receive - fetch the files a paired computer queued for this device

SYNOPSIS
    tolka-send receive [--dir DIR] [--follow] [--to NAME-OR-ID] [--limit-rate RATE]
                       [--retry-for SECONDS]

DESCRIPTION
    Asks the computer for the transfers waiting for this device, holding the question up to
    30 seconds when nothing waits yet, and downloads every file not received yet into DIR.
    A file is saved under its own name made safe, and never overwrites anything: when the
    name is taken it becomes "name (2).ext", "name (3).ext" and so on. Each file's size is
    checked, then the computer is told that the file arrived. The path of each saved file is
    printed on standard output, one per line; progress goes to standard error.

    Unfinished downloads wait in DIR/.tolka-receive and continue from their last byte when
    the connection comes back or receive is run again; a file is never saved twice. A file
    that was changed or deleted on the computer after it was queued is reported and skipped.

OPTIONS
    --dir DIR
        Where to save the files (created when missing); the default is the current folder.
    --follow
        After the waiting transfers, keep waiting for more until interrupted.
    --to NAME-OR-ID
        The paired computer to ask; needed when more than one is paired.
    --limit-rate RATE
        Receive at most RATE bytes per second on average (K, M or G may follow).
    --retry-for SECONDS
        Give up when the computer could not be reached for this long (default 120).

EXIT STATUS
    0 when every offered file was saved (or nothing was waiting), 66 when some file could not
    be fetched, 64 when the command line is wrong, 69 when the computer could not be reached,
    76 when another computer answers at its address, 77 when it refused this device, 1 for
    any other failure.

EXAMPLES
    tolka-send receive --dir ~/Downloads/from-pc --follow
    tolka-send receive -q --dir ~/inbox | xargs -r -d '\n' ls -l
)";

// The id is the one in the "Receiving transfer" message of OutboxFetcher::fetch. Once the computer
// stops offering the transfer, the next receive into the same folder deletes its unfinished files
// through forgetStale. An id that starts with -- would look like an option, hence the advice to
// put -- before it.
constexpr std::string_view declinePage = R"(NAME
    tolka-send decline - refuse a transfer a computer queued for this device

SYNOPSIS
    tolka-send decline TRANSFER-ID [--to NAME-OR-ID]

DESCRIPTION
    Tells the computer not to send the transfer; it stops offering it. The transfer id is the
    one receive printed; put -- before an id that starts with --.

OPTIONS
    --to NAME-OR-ID
        The computer that offers the transfer; needed when more than one is paired.

EXIT STATUS
    0 when the computer confirmed, 64 when the command line is wrong, 69 when the computer
    could not be reached, 76 when another computer answers at its address, 77 when it
    refused this device, 1 for any other failure.
)";

// Status 69 is not listed because a computer that cannot be reached is part of what info prints,
// not a failure of the command. A damaged configuration gives 1: ConfigStore::load throws a plain
// std::runtime_error, which exitCodeOf maps to failure. A configuration that does not exist yet
// loads as an empty one.
constexpr std::string_view infoPage = R"(NAME
    tolka-send info - show the paired computers and unfinished transfers

SYNOPSIS
    tolka-send info

DESCRIPTION
    Prints where the configuration is kept, this device's id, each paired computer with its
    id, addresses, the name it knows this device by and whether it can be reached now, and
    each unfinished transfer with its id. Tokens are never shown.

EXIT STATUS
    0, 64 when the command line is wrong, or 1 when the configuration cannot be read.
)";

// Forgetting the transfer here matters because a remembered one would be continued by the next
// send of the same files. --to is needed only for an id that is not remembered, since a
// PendingTransfer records which computer it belongs to.
constexpr std::string_view cancelPage = R"(NAME
    tolka-send cancel - cancel an unfinished transfer

SYNOPSIS
    tolka-send cancel TRANSFER-ID [--to NAME-OR-ID]

DESCRIPTION
    Asks the computer to delete what it holds of the transfer and forgets the transfer here,
    so that the next send of the same files starts a new one. A send of that transfer still
    running stops. The transfer id is the one send printed (tolka-send info lists the
    unfinished ones); put -- before an id that starts with --. Files of the transfer that were
    already saved stay on the computer.

OPTIONS
    --to NAME-OR-ID
        The computer that holds the transfer, when it is not one this program remembers.

EXIT STATUS
    0 when the computer confirmed, 64 when the command line is wrong, 69 when the computer
    could not be reached, 76 when another computer answers at its address, 77 when it
    refused this device, 1 for any other failure.

EXAMPLE
    tolka-send cancel -- -pRGcYLNDTkZYAVEBhAmVA
)";

// Statuses 69 and 76 are not listed because the computer is not contacted. The other two match
// Config::choose: 77 when nothing is paired, 64 when the name is unknown or fits several
// computers.
constexpr std::string_view unpairPage = R"(NAME
    tolka-send unpair - forget a paired computer

SYNOPSIS
    tolka-send unpair [--to NAME-OR-ID]

DESCRIPTION
    Forgets the computer's pairing and token, and the unfinished transfers to it, on this
    side only. The computer keeps listing this device until it is removed there.

OPTIONS
    --to NAME-OR-ID
        The computer to forget; needed when more than one is paired.

EXIT STATUS
    0 on success, 64 when the command line is wrong, 77 when nothing is paired.
)";

}  // namespace

// Each name listed here needs a branch in helpText; without one its help would quietly be the
// general page.
std::span<const std::string_view> commandsWithPages() {
  // Static, because the returned span only points at the array, which has to outlive the call.
  static constexpr std::string_view commands[] = {"pair", "send", "receive", "decline", "info", "cancel", "unpair"};
  return commands;
}

// Compares exactly: "send" gives its own page, while "Send" and an empty name both give the
// general one. It never reports an unknown command, so a caller who must tell has to look in
// commandsWithPages. The view refers to a string literal and stays valid for the whole run.
std::string_view helpText(std::string_view command) {
  if (command == "pair") return pairPage;
  if (command == "send") return sendPage;
  if (command == "receive") return receivePage;
  if (command == "decline") return declinePage;
  if (command == "info") return infoPage;
  if (command == "cancel") return cancelPage;
  if (command == "unpair") return unpairPage;
  return overview;
}

// Ends with a newline, so it can be printed as it is. The commands are spelled out once more here,
// so a new one has to be added to this line as well as to the synopsis of the general page.
std::string_view usageText() {
  return "usage: tolka-send [-q|-v] pair|send|receive|decline|info|cancel|unpair ... (tolka-send --help for the manual)\n";
}

}  // namespace tolka::send
