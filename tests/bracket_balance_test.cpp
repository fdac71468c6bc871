/*
 * Holds the fast bracket count to the plain scan, which serves as the reference: whatever the scan
 * returns is the expected value, so no count is written down here. Fixed rows come first, then
 * 40000 generated texts.
 */
#include "formatter/construct/bracket_balance.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/random_texts.h"

namespace {

using brackets::BracketBalance;
using brackets::ScannedBracketBalance;
using random_texts::CodeBits;
using random_texts::CountRows;
using random_texts::kQuotelessBits;
using random_texts::Random;
using random_texts::RandomText;
using random_texts::TextRow;

// BracketBalance counts a text without a quote sixteen bytes at a time;
// ScannedBracketBalance scans from one bracket or quote to the next.
TEST(BracketBalance, BracketCountSixteenBytesAtATimeAgreesWithTheScan) {
    for (const TextRow& row : CountRows()) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(BracketBalance(row.text.data(), row.text.size()),
                  ScannedBracketBalance(row.text.data(), row.text.size()));
    }
    Random random(2101);
    const std::vector<std::string> codeBits = CodeBits();
    for (int round = 0; round < 40000; ++round) {
        // Even rounds draw from pieces without quotes, which the sixteen-byte count needs; odd
        // rounds draw from the CodeBits pieces.
        const std::string text = round % 2 == 0 ? RandomText(random, kQuotelessBits, 60)
                                                : RandomText(random, codeBits, 40);
        const std::int32_t scanned = ScannedBracketBalance(text.data(), text.size());
        // Stops at the first mismatch and shows its text, instead of reporting up to 40000 of
        // them.
        ASSERT_EQ(BracketBalance(text.data(), text.size()), scanned) << "on «" << text << "»";
    }
}

}  // namespace
