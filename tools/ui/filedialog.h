// The rules of the file dialogs that do not need a display: reading the
// filter text, the default extension, and the overwrite question.
#ifndef TOOLS_UI_FILEDIALOG_H
#define TOOLS_UI_FILEDIALOG_H

#include <string>
#include <vector>

struct FileFilter {
  std::string name;
  std::vector<std::string> patterns;  // "*" for every file
};

// The named filters of a filter text (see FileDialogOptions::filter).
std::vector<FileFilter> parseFilter(std::string const& text);

// name with ext appended when its last component holds no '.'.
std::string withDefaultExtension(std::string const& name, std::string const& ext);

// The question asked before replacing an existing file.
std::string overwriteQuestion(std::string const& name);

#endif
