// Runs the test race server (tests/net/race_server) as a child process over
// two pipes: its standard input takes commands, its standard output gives
// "port N" first and then one reply line per command. The child is ended by
// its own pid only. Before a test steps the client expecting a datagram it
// waits for the server's "ok" (the datagram was sent) and for the client's
// socket to be readable, with a 1 s limit, so loopback timing never decides
// a result.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifndef TORVALE_RACE_SERVER
#error "TORVALE_RACE_SERVER names the race_server program (set by tests/CMakeLists.txt)"
#endif

struct race_server_child {
  pid_t pid = -1;
  int to_server = -1;    // the child's standard input
  int from_server = -1;  // the child's standard output
  int port = 0;
  int exit_status = -1;  // after race_server_stop: the status, or -1
  std::string buffered;  // output read but not yet taken as a line
};

inline double race_server_clock() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// Appends what the child prints before the clock reaches until to
// s->buffered: 1 when something came, 0 at the time limit, -1 at the end
// of its output.
inline int race_server_read_more(race_server_child *s, double until) {
  for (;;) {
    double left = until - race_server_clock();
    if (left <= 0 || s->from_server < 0)
      return 0;
    pollfd p = {s->from_server, POLLIN, 0};
    if (poll(&p, 1, (int)(left * 1000) + 1) <= 0)
      continue;
    char chunk[4096];
    ssize_t n = read(s->from_server, chunk, sizeof chunk);
    if (n <= 0)
      return -1;
    s->buffered.append(chunk, (size_t)n);
    return 1;
  }
}

// One line of the child's output without its line feed; "" when none came
// within timeout_ms or the output ended.
inline std::string race_server_read_line(race_server_child *s, int timeout_ms = 10000) {
  double until = race_server_clock() + timeout_ms * 0.001;
  for (;;) {
    size_t end = s->buffered.find('\n');
    if (end != std::string::npos) {
      std::string line = s->buffered.substr(0, end);
      s->buffered.erase(0, end + 1);
      return line;
    }
    int got = race_server_read_more(s, until);
    if (got <= 0)
      return "";
  }
}

// Starts race_server with the given arguments; 1 once it printed its port.
// stderr_path (or null: inherited) receives the server's own messages.
inline int race_server_start(race_server_child *s, const std::vector<std::string> &args,
                             const char *stderr_path = nullptr) {
  int in[2], out[2];
  if (pipe(in) < 0)
    return 0;
  if (pipe(out) < 0) {
    close(in[0]);
    close(in[1]);
    return 0;
  }
  std::vector<std::string> all = {TORVALE_RACE_SERVER};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (auto &a : all)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    if (stderr_path) {
      int e = open(stderr_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (e >= 0)
        dup2(e, 2);
    }
    for (int fd = 3; fd < 1024; fd++)
      close(fd);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  if (pid < 0) {
    close(in[1]);
    close(out[0]);
    return 0;
  }
  s->pid = pid;
  s->to_server = in[1];
  s->from_server = out[0];
  s->exit_status = -1;
  s->buffered.clear();
  std::string first = race_server_read_line(s, 10000);
  return sscanf(first.c_str(), "port %d", &s->port) == 1 && s->port > 0;
}

// Writes one command line and returns the reply line ("" on no reply).
inline std::string race_server_command(race_server_child *s, const std::string &line, int timeout_ms = 10000) {
  std::string text = line + "\n";
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(s->to_server, text.data() + done, text.size() - done);
    if (n <= 0)
      return "";
    done += (size_t)n;
  }
  return race_server_read_line(s, timeout_ms);
}

// 1 when the socket has a datagram waiting within timeout_ms.
inline int race_server_wait_readable(int socket, int timeout_ms = 1000) {
  pollfd p = {socket, POLLIN, 0};
  return poll(&p, 1, timeout_ms) == 1 && (p.revents & POLLIN);
}

// A command whose datagram the client is about to read: 1 when the server
// answered "ok" and the client's socket became readable within 1 s.
inline int race_server_deliver(race_server_child *s, const std::string &line, int client_socket) {
  std::string reply = race_server_command(s, line);
  if (reply != "ok") {
    ADD_FAILURE() << "race_server: '" << line << "' answered '" << reply << "'";
    return 0;
  }
  if (!race_server_wait_readable(client_socket, 1000)) {
    ADD_FAILURE() << "race_server: '" << line << "' reached no readable client socket within 1 s";
    return 0;
  }
  return 1;
}

// Decodes hex pairs (stops at the first non-hex character).
inline std::vector<uint8_t> race_server_hex_bytes(const std::string &hex) {
  std::vector<uint8_t> out;
  auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    int hi = digit(hex[i]), lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0)
      break;
    out.push_back((uint8_t)(hi * 16 + lo));
  }
  return out;
}

// The datagrams of an "ok HEX HEX ..." reply (expect, sync), in order;
// empty for a bare "ok" or any other reply.
inline std::vector<std::vector<uint8_t>> race_server_reply_datagrams(const std::string &reply) {
  std::vector<std::vector<uint8_t>> out;
  if (reply.rfind("ok", 0) != 0)
    return out;
  size_t at = 2;
  while (at < reply.size()) {
    while (at < reply.size() && reply[at] == ' ')
      at++;
    size_t end = reply.find(' ', at);
    if (end == std::string::npos)
      end = reply.size();
    if (end > at)
      out.push_back(race_server_hex_bytes(reply.substr(at, end - at)));
    at = end;
  }
  return out;
}

// The one datagram of an expect reply ("ok HEX" or "bad REASON HEX": the
// last word), empty for "timeout".
inline std::vector<uint8_t> race_server_reply_datagram(const std::string &reply) {
  size_t blank = reply.rfind(' ');
  if (blank == std::string::npos)
    return {};
  return race_server_hex_bytes(reply.substr(blank + 1));
}

// Runs "expect KIND [TIMEOUT]" and returns the datagram when the server
// found it well formed; otherwise records a failure and returns nothing.
inline std::vector<uint8_t> race_server_expect(race_server_child *s, int kind, double timeout_seconds = 2) {
  std::string line = "expect " + std::to_string(kind) + " " + std::to_string(timeout_seconds);
  std::string reply = race_server_command(s, line, (int)(timeout_seconds * 1000) + 10000);
  if (reply.rfind("ok ", 0) != 0) {
    ADD_FAILURE() << "race_server: '" << line << "' answered '" << reply << "'";
    return {};
  }
  return race_server_reply_datagram(reply);
}

// The little-endian 32-bit field of a datagram at offset (0 past its end).
inline uint32_t race_server_field(const std::vector<uint8_t> &d, size_t offset) {
  if (offset + 4 > d.size())
    return 0;
  return (uint32_t)d[offset] | (uint32_t)d[offset + 1] << 8 | (uint32_t)d[offset + 2] << 16 |
         (uint32_t)d[offset + 3] << 24;
}

// Ends the child by its pid with SIGTERM (SIGKILL after 10 s), collects
// what it printed since the last reply (auto mode's counters) and its
// exit status.
inline std::string race_server_stop(race_server_child *s) {
  if (s->pid <= 0)
    return "";
  kill(s->pid, SIGTERM);
  double until = race_server_clock() + 10;
  int got;
  while ((got = race_server_read_more(s, until)) > 0) {
  }
  if (got == 0)
    kill(s->pid, SIGKILL);
  std::string rest = s->buffered;
  s->buffered.clear();
  int status = 0;
  if (waitpid(s->pid, &status, 0) == s->pid)
    s->exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  close(s->to_server);
  close(s->from_server);
  s->to_server = s->from_server = -1;
  s->pid = -1;
  return rest;
}

// A test with one race server: start it in the test body, it is stopped
// (if still running) when the test ends.
class race_server_test : public ::testing::Test {
protected:
  race_server_child server;
  void TearDown() override { race_server_stop(&server); }
  int start(const std::vector<std::string> &args, const char *stderr_path = nullptr) {
    return race_server_start(&server, args, stderr_path);
  }
  std::string command(const std::string &line, int timeout_ms = 10000) {
    return race_server_command(&server, line, timeout_ms);
  }
};
