/*
 * Checks that table text is read into records and tables whose values stay as the tokens were
 * spelled, and are turned into numbers only later. parse_table_text comes first: it settles
 * declarations, value counts and token form, and keeps the line of each value. table_values then
 * converts one parsed table into a C++ array, and there a wrong shape or an out-of-range number is
 * refused. Both return false with a message on failure, and the tests compare that message whole,
 * so rewording one means changing its expectation here.
 */
#include "codec/tables/table_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace g7231 {
namespace {

const std::string sample_text =
    "# Preamble line one.\n"
    "# Preamble line two.\n"
    "\n"
    "# A record.\n"
    "record Pair first second\n"
    "\n"
    "# Pairs.\n"
    "table pairs Pair 2\n"
    "1 2\n"
    "3 4   # trailing comment\n"
    "end\n"
    "\n"
    "# not copied\n"
    "\n"
    "table grid double 2 3\n"
    "# inside a table\n"
    "0.5 -1.0 1e-5\n"
    "2.0 0.1250 3.0 end\n"
    "table counts int 3\n"
    "  7 -8 9 end\n";

TEST(TableTextReader, KeepsDeclarationsTokensCommentsAndLines) {
  for (const bool crlf : {false, true}) {
    SCOPED_TRACE(crlf ? "CRLF line ends" : "LF line ends");
    std::string text;
    for (char c : sample_text) {
      // The expectations are the same for both line ends, so a carriage return left on the last
      // token of a line or on a comment would fail them.
      if (crlf && c == '\n') text += '\r';
      text += c;
    }
    TableFile file;
    std::string error;
    ASSERT_TRUE(parse_table_text(text, "sample.tbl", file, error)) << error;
    EXPECT_EQ(file.path, "sample.tbl");
    EXPECT_EQ(file.preamble, (std::vector<std::string>{"Preamble line one.", "Preamble line two."}));
    ASSERT_EQ(file.records.size(), 1u);
    EXPECT_EQ(file.records[0].name, "Pair");
    EXPECT_EQ(file.records[0].fields, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(file.records[0].comment, std::vector<std::string>{"A record."});
    EXPECT_EQ(file.records[0].line, 5);
    // Stops the test on a wrong count, since the references below would otherwise index past the
    // end of the vector.
    ASSERT_EQ(file.tables.size(), 3u);

    const TextTable& pairs = file.tables[0];
    EXPECT_EQ(pairs.type, "Pair");
    EXPECT_EQ(pairs.rows, 2);
    // Zero columns stands for a one-dimensional declaration; the four values come from 2 rows of
    // Pair's two fields.
    EXPECT_EQ(pairs.cols, 0);
    EXPECT_EQ(pairs.comment, std::vector<std::string>{"Pairs."});
    EXPECT_EQ(pairs.values, (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(pairs.line, 8);
    // Runs parallel to values, one line number per token, so a fault found after parsing can still
    // be placed.
    EXPECT_EQ(pairs.value_lines, (std::vector<int>{9, 9, 10, 10}));

    const TextTable& grid = file.tables[1];
    EXPECT_EQ(grid.comment, std::vector<std::string>{}) << "a blank line parts a comment from the table";
    EXPECT_EQ(grid.rows, 2);
    EXPECT_EQ(grid.cols, 3);
    EXPECT_EQ(grid.values, (std::vector<std::string>{"0.5", "-1.0", "1e-5", "2.0", "0.1250", "3.0"}));
    EXPECT_EQ(grid.line, 15);
    EXPECT_EQ(grid.value_lines, (std::vector<int>{17, 17, 17, 18, 18, 18}));

    EXPECT_EQ(table_named(file, "counts")->values, (std::vector<std::string>{"7", "-8", "9"}));
    EXPECT_EQ(table_named(file, "counts")->line, 19);
    EXPECT_EQ(record_named(file, "Pair"), &file.records[0]);
    // Records and tables are looked up apart, although a name may be declared only once across
    // both.
    EXPECT_EQ(table_named(file, "Pair"), nullptr);
  }
}

TEST(TableTextReader, NamesTheLineTableRowAndEntryOfTheFirstFault) {
  struct Case {
    const char* fault;
    // A std::string rather than a C string, so that the NUL case can carry its byte, with an
    // explicit length, and the text after it.
    std::string text;
    const char* message;
  };
  // Lines count from 1, rows and entries from 0. In the first case four values of a 2 by 3 table
  // are read, so the next one belongs at row 4 / 3 = 1, entry 4 % 3 = 1. One-dimensional tables
  // name the row alone.
  const Case cases[] = {
      {"file ends inside a table", "table a double 2 3\n1.0 2.0 3.0\n4.0\n",
       "t.tbl:3: a: missing end; the file ends after 4 of 6 values, before row 1 entry 1"},
      {"file ends before end", "table a int 1\n1\n", "t.tbl:2: a: missing end; the file ends after 1 of 1 values"},
      {"file ends inside a value", "table a double 2\n1.0 2.\n", "t.tbl:2: a row 1: bad double value '2.'"},
      {"end before the last value", "table a double 2 2\n1.0 2.0\n3.0 end\n",
       "t.tbl:3: a: 3 values, expected 4 (2 rows of 2)"},
      {"a value too many", "table a int 2\n1 2\n3\nend\n", "t.tbl:3: a: '3' is one value more than the declared int 2"},
      {"int in a double table", "table a double 2 3\n1.0 2.0 3.0\n4.0 5 6.0\nend\n",
       "t.tbl:3: a row 1 entry 1: bad double value '5'"},
      {"double in an int table", "table a int 3\n1 2.0 3\nend\n", "t.tbl:2: a row 1: bad int value '2.0'"},
      {"double in a record table", "record R x y\ntable a R 2\n1 2\n3 4.0\nend\n",
       "t.tbl:4: a row 1 entry 1: bad int value '4.0'"},
      {"missing end before the next table", "table a int 1\n1\ntable b int 1\n2\nend\n",
       "t.tbl:3: a: missing end before 'table', after 1 of 1 values"},
      {"text after end", "table a int 1\n1 end 2\n", "t.tbl:2: text after end"},
      {"zero size", "table a int 0\nend\n", "t.tbl:1: bad size '0'"},
      {"size beyond int", "table a int 4294967296\nend\n", "t.tbl:1: bad size '4294967296'"},
      {"unknown type", "table a float 1\n1.0\nend\n", "t.tbl:1: unknown type 'float'"},
      {"name used twice", "record a x\n\ntable a int 1\n2\nend\n", "t.tbl:3: 'a' is already declared on line 1"},
      {"record table of two dimensions", "record R x\ntable a R 2 2\n", "t.tbl:2: record tables have one dimension"},
      {"record without fields", "record R\n", "t.tbl:1: record needs a name and at least one field"},
      {"unknown statement", "# c\ntabel a int 1\n", "t.tbl:2: expected 'record' or 'table', found 'tabel'"},
      {"NUL byte", std::string("table a int 1\n1\n\0end\n", 20), "t.tbl:3: a NUL byte; a table file is text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    TableFile file;
    std::string error;
    EXPECT_FALSE(parse_table_text(c.text, "t.tbl", file, error));
    EXPECT_EQ(error, c.message);
  }
  TableFile file;
  std::string error;
  EXPECT_FALSE(read_table_file(::testing::TempDir() + "/no_such_file.tbl", file, error));
  EXPECT_EQ(error, ::testing::TempDir() + "/no_such_file.tbl: cannot open");
}

TEST(TableTextValues, ConvertIntoArraysOfTheDeclaredShape) {
  const std::string text =
      "table g double 2 2\n0.5 -1.0\n1e-5 0.1250\nend\n"
      "table n int 3\n-8 0 2147483647\nend\n"
      "table big int 1\n2147483648\nend\n"
      "table huge double 1\n1e400\nend\n";
  TableFile file;
  std::string error;
  ASSERT_TRUE(parse_table_text(text, "v.tbl", file, error)) << error;

  double g[2][2] = {};
  ASSERT_TRUE(table_values(*table_named(file, "g"), g, error)) << error;
  EXPECT_EQ(g[0][0], 0.5);
  EXPECT_EQ(g[0][1], -1.0);
  EXPECT_EQ(g[1][0], 1e-5);
  EXPECT_EQ(g[1][1], 0.125);
  int n[3] = {};
  ASSERT_TRUE(table_values(*table_named(file, "n"), n, error)) << error;
  EXPECT_EQ(n[0], -8);
  EXPECT_EQ(n[2], INT_MAX);

  // The error of converting the table called name into values, which must fail.
  auto refusal = [&file](const char* name, auto& values) {
    SCOPED_TRACE(name);
    std::string message;
    // EXPECT, because GoogleTest's ASSERT macros cannot be used in a function that returns a
    // value.
    EXPECT_FALSE(table_values(*table_named(file, name), values, message));
    return message;
  };
  // The expected shape in the message comes from the array's type, which auto& keeps; passed by
  // value, the array would decay to a pointer and lose its dimensions.
  double g23[2][3];
  EXPECT_EQ(refusal("g", g23), "g: declared double 2 2, expected double 2 3");
  double n3[3];
  EXPECT_EQ(refusal("n", n3), "n: declared int 3, expected double 3");
  // One more than INT_MAX: the parser accepted it as a well-formed int token, and only the
  // conversion finds it too large.
  int big[1];
  EXPECT_EQ(refusal("big", big), "big row 0: '2147483648' is not an int");
  double huge[1];
  EXPECT_EQ(refusal("huge", huge), "huge row 0: '1e400' is not a double");
}

}  // namespace
}  // namespace g7231
