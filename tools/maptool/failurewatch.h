// Notes whether a map request failed, so that the map tools can say so in
// their exit status. The core's messages still reach standard error line by
// line as with the default printer, and libtiff's error text is unchanged:
// the watch only looks at what passes through.
#ifndef TOOLS_MAPTOOL_FAILUREWATCH_H
#define TOOLS_MAPTOOL_FAILUREWATCH_H

// True for a core message line that reports an error ("error:" or
// "severe error:"), false for warnings, information and continuation lines.
bool isFailureLine(char const* line);

// Installs the noting printer (through the native interface, so call it
// after tsyBegin) and chains libtiff's error handler; clears the note.
void watchMakeFailures();

// True once an error line was printed or libtiff reported an error.
bool makeFailed();

#endif
