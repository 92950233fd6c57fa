// tolka-send receive and decline: the files a computer queued for this device.
#include "tools/terminal.h"
#include "tools/tolka-send/commands.h"
#include "tools/tolka-send/fetcher.h"

#include <iostream>

namespace tolka::send {

namespace fs = std::filesystem;

int receiveCommand(const CommandLine& line, ConfigStore& store) {
  if (!line.arguments.empty()) throw UsageError("receive takes no arguments; choose the folder with --dir");
  ReceiveOptions options;
  options.dir = fs::absolute(line.option("--dir").value_or("."));
  options.follow = line.has("--follow");
  options.transfer = transferOptions(line);
  // Held by value, so it does not depend on the lifetime of what load returned.
  const Pairing pairing = store.load().choose(line.option("--to"));
  // Comes after the options are read and a pairing is chosen, so a command that fails at either
  // leaves no new folder behind.
  fs::create_directories(options.dir);

  // Progress goes to standard error and the fetcher gets std::cout separately, which keeps the
  // progress line out of redirected output.
  Progress progress(std::cerr, tools::isTerminal(tools::Stream::errors), 0, 0, line.verbosity);
  ReceiverLink link(pairing);
  OutboxFetcher fetcher(link, store, progress, std::cout, options);
  return fetcher.run();
}

int declineCommand(const CommandLine& line, ConfigStore& store) {
  const std::string& transferId = transferIdArgument(line);
  const Pairing pairing = store.load().choose(line.option("--to"));
  ReceiverLink link(pairing);
  // Throws when the computer refuses, so the message below appears only after the call went
  // through.
  link.call("DELETE", "/v1/outbox/" + transferId);
  std::cout << "Declined transfer " << transferId << " from \"" << pairing.name << "\"" << std::endl;
  return 0;
}

}  // namespace tolka::send
