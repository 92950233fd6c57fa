#pragma once
// The commands of tolka-send. Each returns the exit status; failures are thrown (UsageError
// for a wrong command line, any other exception for a failure) and reported by main.
#include "tools/tolka-send/cli.h"
#include "tools/tolka-send/config.h"

namespace tolka::send {

int pairCommand(const CommandLine& line, ConfigStore& store);
int sendCommand(const CommandLine& line, ConfigStore& store);
int receiveCommand(const CommandLine& line, ConfigStore& store);
int declineCommand(const CommandLine& line, ConfigStore& store);
int infoCommand(const CommandLine& line, ConfigStore& store);
int cancelCommand(const CommandLine& line, ConfigStore& store);
int unpairCommand(const CommandLine& line, ConfigStore& store);

}  // namespace tolka::send
