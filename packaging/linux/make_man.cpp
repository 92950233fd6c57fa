// Writes tolka-send's manual page from the texts of its --help, so that the two never drift:
//   tolka_send_man OUTPUT DATE VERSION
#include "tools/tolka-send/help.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Line {
  std::size_t indent;
  std::string text;
};

std::vector<Line> linesOf(std::string_view page) {
  std::vector<Line> lines;
  std::istringstream in{std::string(page)};
  for (std::string text; std::getline(in, text);) {
    const std::size_t indent = text.find_first_not_of(' ');
    lines.push_back(indent == std::string::npos ? Line{0, ""} : Line{indent, text.substr(indent)});
  }
  return lines;
}

// Text as roff shows it as written: backslashes and minus signs escaped, no control line.
std::string escaped(const std::string& text) {
  std::string out = text.starts_with('.') || text.starts_with('\'') ? "\\&" : "";
  for (const char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

// One section's body: paragraphs, lists (a tag at four, its text at eight), or lines kept as
// they stand in the synopsis and the examples.
void writeBody(std::ostream& out, const std::vector<Line>& body, bool verbatim) {
  if (verbatim) {
    out << ".nf\n";
    for (const Line& line : body) {
      if (!line.text.empty()) out << escaped(std::string(line.indent - 4, ' ') + line.text);
      out << "\n";
    }
    out << ".fi\n";
    return;
  }
  bool inParagraph = false;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const Line& line = body[i];
    if (line.text.empty()) {
      inParagraph = false;
      continue;
    }
    const bool tag = line.indent == 4 && i + 1 < body.size() && body[i + 1].indent == 8 && !body[i + 1].text.empty();
    if (tag) {
      out << ".TP\n.B " << escaped(line.text) << "\n";
      inParagraph = true;
      continue;
    }
    if (!inParagraph) {
      out << (line.indent >= 8 ? ".IP\n" : ".PP\n");
      inParagraph = true;
    }
    out << escaped(line.text) << "\n";
  }
}

// Sections of a page, headed at the margin; the overview's become the page's own sections, a
// command's are nested under it.
void writePage(std::ostream& out, std::string_view page, bool command) {
  const std::vector<Line> lines = linesOf(page);
  for (std::size_t i = 0; i < lines.size();) {
    const std::string heading = lines[i].text;
    std::vector<Line> body;
    for (++i; i < lines.size() && (lines[i].indent > 0 || lines[i].text.empty()); ++i) body.push_back(lines[i]);
    while (!body.empty() && body.back().text.empty()) body.pop_back();
    if (heading == "NAME") {
      // "tolka-send send - what it does": the command names its part of the page.
      const std::string name = body.at(0).text;
      if (command) {
        out << ".SS " << escaped(name.substr(0, name.find(" - "))) << "\n" << escaped(name.substr(name.find(" - ") + 3))
            << ".\n";
      } else {
        out << ".SH NAME\n" << escaped(name) << "\n";
      }
      continue;
    }
    if (command) {
      out << ".PP\n.I " << heading << "\n";
    } else {
      out << ".SH " << heading << "\n";
    }
    writeBody(out, body, heading == "SYNOPSIS" || heading.starts_with("EXAMPLE"));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: tolka_send_man OUTPUT DATE VERSION\n";
    return 64;
  }
  std::ofstream out(argv[1], std::ios::trunc);
  out << ".TH TOLKA-SEND 1 \"" << argv[2] << "\" \"Tolka " << argv[3] << "\" \"User Commands\"\n";
  writePage(out, tolka::send::helpText(""), false);
  out << ".SH COMMANDS\n";
  for (const std::string_view command : tolka::send::commandsWithPages()) {
    writePage(out, tolka::send::helpText(command), true);
  }
  out << ".SH SEE ALSO\n.BR tolka (1),\n.BR tolka-receiver (1)\n";
  out.close();
  if (!out) {
    std::cerr << "tolka_send_man: could not write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
