// The console screen's input line: a line beginning with "/" or "\" is a
// console command, any other line a chat message for the race server.
// Main thread only.
#pragma once

// game_clock of the last chat line taken; only grows.
extern double chat_last_time;

// Handles one typed line. 1 = taken (the console keeps it in its history
// and clears the input), 0 = not taken (the text stays in the input line):
// a chat line within 2 s of the last one taken ("No one likes a spammer")
// and, for now, every command line. Offline a chat line prints "Not
// connected to server" and still counts for the 2 s limit.
int console_line(const char *line);
