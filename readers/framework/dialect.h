// What sets the two readers' diagnostics and lexing apart. The TSY reader
// and the RIB reader share every mechanism of the framework; a dialect
// holds only their differences: the message prefixes, the numbers with
// which severities reach an error handler, the texts of the two error codes
// that name the format, the out-of-memory line, the word for a parameter
// name in messages, and whether bytes of 128 or more start binary tokens.
#ifndef TSY_READERS_FRAMEWORK_DIALECT_H
#define TSY_READERS_FRAMEWORK_DIALECT_H

struct ReaderDialect {
  // By severity: info, warning, error, severe.
  char const* prefix[4];
  int severity[4];
  char const* badRequestCode;    // the text of code 8
  char const* undefinedRequest;  // the text of code 17
  char const* outOfMemory;       // written to standard error, with its line end
  char const* tokenWord;         // "quark" or "token"
  // Bytes of 128 or more where a token starts are binary tokens, and they
  // end keywords and numbers like a delimiter.
  bool binary;
};

// The TSY bytestream: severities are the renderer's own codes.
extern ReaderDialect const kTsyDialect;
// RIB: severities numbered 0 to 3, binary tokens.
extern ReaderDialect const kRibDialect;

#endif
