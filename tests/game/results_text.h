// Checks of the "results.txt" text the race tests share.
#pragma once

#include <string>
#include <vector>

namespace fixture {

// 1 when line is the first line of a one-lap race's results on the
// default track: "Time=0.00|Laps=1|Track=rabbithill|Date=" and the clock
// in decimal digits.
inline bool results_first_line(const std::string &line) {
  const std::string head = "Time=0.00|Laps=1|Track=rabbithill|Date=";
  if (line.size() <= head.size() || line.compare(0, head.size(), head) != 0)
    return false;
  for (size_t i = head.size(); i < line.size(); i++)
    if (line[i] < '0' || line[i] > '9')
      return false;
  return true;
}

// The lines of a text whose every line ends with CR LF; *ok is 0 when the
// text does not end with CR LF or a line holds another CR or LF.
inline std::vector<std::string> crlf_lines(const std::string &text, int *ok) {
  std::vector<std::string> lines;
  *ok = 1;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      *ok = 0;
      break;
    }
    std::string line = text.substr(at, end - at);
    if (line.find_first_of("\r\n") != std::string::npos)
      *ok = 0;
    lines.push_back(line);
    at = end + 2;
  }
  return lines;
}

}  // namespace fixture
