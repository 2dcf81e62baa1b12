#include "readers/rib2tsy/ribreader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interfaces/stream/capture_test.h"

namespace {

using Lines = std::vector<std::string>;
Lines gLines;
void capture(char const* text) { gLines.push_back(text); }

struct Converted {
  std::string tsy;
  Lines messages;
};

// Converts a RIB input; the bytestream written and the reader's messages.
Converted convert(std::string const& rib) {
  gLines.clear();
  Converted out;
  {
    CapturedOutput output;
    ByteInput in(rib.data(), rib.size());
    RibReader reader(in, "test");
    reader.setPrinter(capture);
    reader.parseAll();
    out.tsy = output.text();
    RiErrorHandler(RiErrorPrint);  // after a case that changed it
  }
  gPrinter = defaultPrinter;
  out.messages = gLines;
  return out;
}

TEST(RibReader, RequestsAndTheirMends) {
  struct Case {
    std::string rib;
    std::string tsy;
    Lines messages;
  } const cases[] = {
      // A binary token needs no delimiter before it: it ends a number.
      {"Translate 1\x80\x02" "3", "tsyTranslate 1 2 3\n", {}},
      // A request code beyond the definitions: reported by the decoder, and
      // the request is skipped without a second message.
      {"\xa6\x09 1 2 3 Translate 1 2 3", "tsyTranslate 1 2 3\n",
       {"RIB error: invalid encoded RIB request code at line 1 '': request code 9 not defined"}},
      // A code within the table that was never defined: an empty keyword.
      {"\xcc\x05\x91S\xa6\x01 1 Translate 1 2 3", "tsyTranslate 1 2 3\n",
       {"RIB error: undefined RIB request at line 1 ''"}},
      // Unknown parameters of Option and Attribute are skipped silently, but
      // only a bracketed value can be skipped.
      {"Option \"limits\" \"othername\" 1 Translate 1 2 3", "tsyTranslate 1 2 3\n",
       {"RIB error: general syntactic error at line 1 '1': Expected character '['"}},
      {"Attribute \"dice\" \"other\" [1 2] \"binary\" [1]", "tsyDiceBinary 1\n", {}},
      // Elsewhere an unknown name is reported once, and the request kept.
      {"Sphere 1 -1 1 360 \"glow\" 2 \"glow\" [3] \"Cs\" [1 0 0 1 0 0 1 0 0 1 0 0]",
       "tsySphere 1 -1 1 360 \"color\" [1 0 0 1 0 0 1 0 0 1 0 0]\n",
       {"RIB warning: incorrect parameter value at line 1 '2': Undefined token 'glow', parameter "
        "ignored"}},
      {"DepthOfField\nDepthOfField 8 0.05 2", "tsyDepthOfField 0 0\ntsyDepthOfField 0.00625 2\n",
       {}},
      {"FrameBegin FrameEnd FrameBegin 7 FrameEnd",
       "tsyFrameBegin\ntsyFrameEnd\ntsyFrameBegin\ntsyFrameEnd\n", {}},
      // Requests other than primitives take one element of each parameter:
      // the binding reads that many.
      {"Option \"limits\" \"bucketsize\" [32] Surface \"plastic\" \"Ks\" [0.5 0.5]", "",
       {"RIB error: invalid array value at line 1 'Surface': 2 items expected for "
        "parameter 'bucketsize'",
        "RIB error: invalid array value at line 1 '0.5': 1 items expected for parameter "
        "'Ks'"}},
      // A word of the standard is no parameter.
      {"Sphere 1 -1 1 360 \"rgba\" 1 Translate 1 2 3", "tsyTranslate 1 2 3\n",
       {"RIB error: parameter list type mismatch at line 1 '1': token 'rgba' doesn't take value"}},
      // "Pw" holds four reals a vertex.
      {"Patch \"bilinear\" \"Pw\" [0 0 0 1 1 0 0 1 0 1 0 1 1 1 0]", "",
       {"RIB error: invalid array value at line 1 '0': 16 items expected for parameter "
        "'Pw'"}},
      // Colours inside the world block keep the writer's count: its core
      // refuses the option there.
      {"WorldBegin ColorSamples [1 0 0 0 1 0] [1 0 0 0 1 0] Color [1 0 0] WorldEnd",
       "tsySceneBegin\ntsyColorSpace 2 [1 0 0 0 1 0] [1 0 0 0 1 0]\ntsyColor [1 0 0]\n"
       "tsySceneEnd\n",
       {}},
      // After End nothing reaches the writer until a Begin.
      {"End Declare \"owe\" \"uniform string\" Translate 1 2 3 Begin Translate 4 5 6",
       "tsyTranslate 4 5 6\n",
       {"RIB error: general syntactic error at line 1 'owe': Declare after End ignored",
        "RIB error: general syntactic error at line 1 '1': Translate after End ignored"}},
      // After ErrorHandler "ignore" the reader's own messages are silenced too.
      {"ErrorHandler \"ignore\" Illuminate 7 1", "tsyErrorHandler \"iwes\" \"ignore\"\n", {}},
  };
  for (Case const& c : cases) {
    Converted got = convert(c.rib);
    EXPECT_EQ(got.tsy, c.tsy) << c.rib;
    EXPECT_EQ(got.messages, c.messages) << c.rib;
  }
}

}  // namespace
