/*
 * Turns dialog texts and names into plain strings and lists, without calling the toolkit. Filter
 * text is cut at '|' into fields, read in pairs of name and patterns, and each pattern field is
 * cut again at ';'.
 */
#include "tools/ui/filedialog.h"

namespace {

// Empty pieces are kept: "a||b" gives "a", "" and "b", and an empty text gives one empty piece.
// parseFilter relies on this to see the empty name.
std::vector<std::string> split(std::string const& text, char at) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  for (;;) {
    std::string::size_type const end = text.find(at, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

std::string trimmed(std::string const& s) {
  std::string::size_type const first = s.find_first_not_of(' ');
  // With no character but spaces there is no last position to measure from.
  if (first == std::string::npos) return std::string();
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::vector<FileFilter> parseFilter(std::string const& text) {
  std::vector<FileFilter> filters;
  std::vector<std::string> const fields = split(text, '|');
  // An empty name ends the list; a name without patterns is dropped.
  for (size_t i = 0; i + 1 < fields.size() && !fields[i].empty(); i += 2) {
    FileFilter f;
    f.name = fields[i];
    for (std::string const& p : split(fields[i + 1], ';')) {
      std::string const pattern = trimmed(p);
      if (pattern.empty()) continue;
      // "*.*" is every file, also one whose name holds no dot.
      f.patterns.push_back(pattern == "*.*" ? "*" : pattern);
    }
    if (!f.patterns.empty()) filters.push_back(f);
  }
  return filters;
}

std::string withDefaultExtension(std::string const& name, std::string const& ext) {
  if (ext.empty()) return name;
  std::string::size_type const slash = name.rfind('/');
  std::string const last = slash == std::string::npos ? name : name.substr(slash + 1);
  // Any dot counts, so "out." and ".out" both come back unchanged.
  if (last.find('.') != std::string::npos) return name;
  return name + (ext[0] == '.' ? ext : "." + ext);
}

std::string overwriteQuestion(std::string const& name) {
  return name + " already exists.\nDo you want to replace it?";
}
