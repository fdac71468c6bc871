#include "common/first_of.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "tests/random_texts.h"

namespace {

using random_texts::CodeBits;
using random_texts::Random;

// FirstOf tests sixteen bytes at a time where the machine can, the last
// block overlapping the one before; FirstOfByBytes tests a byte at a time.
template <char... Bytes>
void ExpectFirstOfAgrees(const std::string& text) {
    for (std::size_t from = 0; from <= text.size() && from < 3; ++from) {
        const char* pText = text.data() + from;
        const std::size_t length = text.size() - from;
        ASSERT_EQ(FirstOf<Bytes...>(pText, length), FirstOfByBytes<Bytes...>(pText, length))
            << "on «" << text.substr(from) << "»";
    }
}

TEST(FirstOf, SixteenByteSearchFindsTheByteTheByteSearchFinds) {
    // One byte sought at every place of texts around one and two blocks, and
    // a text that holds none.
    for (std::size_t length = 0; length <= 50; ++length) {
        SCOPED_TRACE("length " + std::to_string(length));
        ExpectFirstOfAgrees<'('>(std::string(length, 'a'));
        for (std::size_t at = 0; at < length; ++at) {
            std::string text(length, 'a');
            text[at] = '(';
            EXPECT_EQ(FirstOf<'('>(text.data(), length), at);
            ExpectFirstOfAgrees<'('>(text);
            text[length - 1] = '(';
            ExpectFirstOfAgrees<'('>(text);
        }
    }
    Random random(2103);
    const std::vector<std::string> codeBits = CodeBits();
    for (int round = 0; round < 20000; ++round) {
        // Few marks, so that most searches run past the first block.
        std::string text(random.below(70), 'x');
        for (std::uint32_t marks = random.below(3); marks > 0 && !text.empty(); --marks) {
            text[random.below(static_cast<std::uint32_t>(text.size()))] = random.pick(codeBits)[0];
        }
        ExpectFirstOfAgrees<'('>(text);
        ExpectFirstOfAgrees<'(', ')', '"', '\''>(text);
        ExpectFirstOfAgrees<'/', '"', '\'', '\\', '{', '}'>(text);
        ExpectFirstOfAgrees<'\n'>(text);
    }
}

}  // namespace
