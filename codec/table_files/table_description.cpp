/*
 * Holds the stated rules of the designed tables as constant data: value ranges, largest taps,
 * listed rows, offset counts and the rows with disabled sharpening or zero gain. Callers reach
 * them through accessors that return references into these arrays, picked by LSP band or pitch
 * book, so the index must be a valid one. Listed values stay as text, which lets a message quote
 * them as written.
 */
#include "codec/table_files/table_description.h"

namespace g7231 {

namespace {

// Values are the rounded grid text, not the exact fraction: -270/128 is -2.109375 and is listed as
// -2.10938.
constexpr ListedRow lsp_band0_listed[] = {{1, "-2.10938 -10.7188 -8.0625"}};
constexpr ListedRow lsp_band1_listed[] = {{1, "-16.5156 -10.1719 0.59375"}};
constexpr ListedRow lsp_band2_listed[] = {{1, "4.69531 4.0 -4.23438 2.60938"},
                                          {255, "22.8359 27.4766 20.0547 10.2969"}};

// The range ends are numerators over 128: -3999 stands for -31.2421875 and 6012 for 46.96875.
constexpr LspBookRules lsp_books[lsp_band_count] = {
    {"lsp_cb_band0", lsp_band_width[0], -3999, 6012, lsp_band0_listed},
    {"lsp_cb_band1", lsp_band_width[1], -4764, 5334, lsp_band1_listed},
    {"lsp_cb_band2", lsp_band_width[2], -4734, 3664, lsp_band2_listed},
};

// A listed row may stop early: row 1 gives twenty values, rows 2 and 84 their first ten, and the
// check compares just those given.
constexpr ListedRow pitch_cb85_listed[] = {
    {1,
     "0.048828 0.091309 0.010193 -0.015625 -0.02063 -0.002384 -0.008337 -0.000104 -0.000244 -0.000426 "
     "-0.004458 -0.000498 -0.000931 0.000763 0.001427 0.000159 0.001007 0.001884 0.00021 -0.000322"},
    {2, "-0.028198 -0.04187 0.03009 0.157166 0.018982 -0.000795 -0.001753 -0.000905 -0.024701 -0.00036"},
    {84, "0.358948 0.560059 0.495544 0.240112 0.204773 -0.128843 -0.313666 -0.245564 -0.057654 -0.041932"},
};
constexpr ListedRow pitch_cb170_listed[] = {
    {1, "0.047363 0.012939 0.04364 0.040894 0.049377 -0.002243 -0.000167 -0.001904 -0.001672 -0.002438"},
    {169, "0.323303 0.511108 0.541504 0.469604 0.399048 -0.104525 -0.261232 -0.293226 -0.220528 -0.159239"},
};

// The largest tap is a numerator over 16384, so 17498 is about 1.067993.
constexpr PitchBookRules pitch_books[pitch_book_count] = {
    {"pitch_gain_cb85", pitch_cb85_rows, 17498, pitch_cb85_listed},
    {"pitch_gain_cb170", pitch_cb170_rows, 18914, pitch_cb170_listed},
};

constexpr ListedRow taming85_listed[] = {{0, "0.125"}, {1, "0.159668"}, {42, "0.956909"}, {84, "1.862183"}};
constexpr ListedRow taming170_listed[] = {{0, "0.125"}, {1, "0.194214"}, {85, "0.969971"}, {169, "2.247192"}};

constexpr TamingRules taming_tables[pitch_book_count] = {
    {"taming_gain85", pitch_cb85_rows, taming85_listed},
    {"taming_gain170", pitch_cb170_rows, taming170_listed},
};

constexpr int sharpening_disabled_rows[] = {0,   2,   32,  46,  63,  71,  89,  112, 122, 124, 127,
                                            132, 135, 144, 150, 152, 155, 156, 160, 161, 164, 166};
// These counts add up to 148, which with the 22 disabled rows makes the 170 rows of the table; a
// change to one list has to keep that sum.
constexpr OffsetCount sharpening_offset_counts[] = {{-2, 8}, {-1, 30}, {0, 62}, {1, 39}, {2, 9}};
constexpr SharpeningRow sharpening_listed[] = {
    {1, 0, "0.075958"},  {3, 0, "0.15921"},    {4, 1, "0.188324"},    {8, -1, "0.269867"},
    {12, 2, "0.354187"}, {13, -2, "0.368408"}, {140, -1, "0.858978"}, {169, 0, "0.549255"},
};
// Unlike the disabled rows, these keep an offset within -2..2 although their gain is 0.0.
constexpr int sharpening_zero_gain_rows[] = {25, 31, 38, 44, 49, 74, 84, 106, 151};

constexpr SharpeningRules sharpening = {
    "sharpening_lag_offset",
    "sharpening_gain",
    pitch_cb170_rows,
    sharpening_disabled_rows,
    sharpening_offset_counts,
    sharpening_listed,
    sharpening_zero_gain_rows,
    97,
    "0.986389",
};

}  // namespace

const LspBookRules& lsp_book_rules(int band) { return lsp_books[band]; }
const PitchBookRules& pitch_book_rules(int book) { return pitch_books[book]; }
const TamingRules& taming_rules(int book) { return taming_tables[book]; }
const SharpeningRules& sharpening_rules() { return sharpening; }

const DesignedTable* designed_table(std::string_view name) {
  for (const DesignedTable& table : designed_tables)
    if (name == table.name) return &table;
  return nullptr;
}

}  // namespace g7231
