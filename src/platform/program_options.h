// What every program of the project answers on its command line before it does anything else:
// --help and --version, on standard output with exit status 0 (the manual pages are made from
// them), and the one-line form of a usage error with exit status 2.
//
// A help text starts with "Usage: NAME ..." and a line saying what the program does, then its
// options, each indented, as help2man expects.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvolt {

// "--help" or "--version" anywhere before a lone "--" is answered: the help text, or
// "NAME VERSION", goes to standard output, and the exit status 0 is returned. Otherwise nullopt.
std::optional<int> AnswerHelpOrVersion(std::span<char* const> arguments, std::string_view name,
                                       std::string_view help);

// "NAME: message (see NAME --help)" on standard error; returns 2.
int UsageError(std::string_view name, std::string_view message);

// strerror's text for errno code, as the messages quote it ("No such file or directory").
std::string SystemReason(int code);

}  // namespace orvolt
