// The compressed messages: every message the build collected expands to its
// source text (interned-string references and dictionary words included), its
// length byte sizes the buffer exactly, and the tables with the compressed
// pool take less room than the plain texts would.
#include <cstring>
#include <string>

#include "py/print.h"
#include "supervisor/shared/translate/compressed_tables.h"
#include "supervisor/shared/translate/translate.h"
#include "tests/unit/test_support.h"

class MessagesTest : public InterpreterTest {};

static ol_rom_error_text_t message(unsigned i) {
    return &ol_compressed_message_pool[ol_compressed_messages::offsets[i]];
}

TEST_F(MessagesTest, EveryMessageExpandsToItsSourceText) {
    ASSERT_GT(ol_compressed_messages::count, 100u);
    for (unsigned i = 0; i < ol_compressed_messages::count; i++) {
        const char *text = ol_compressed_messages::texts[i];
        size_t need = decompress_length(message(i));
        ASSERT_EQ(need, std::strlen(text) + 1) << text;
        // A guard byte after the buffer shows any write past the length.
        std::string buf(need + 1, '\x7f');
        decompress(message(i), buf.data());
        EXPECT_STREQ(buf.c_str(), text);
        EXPECT_EQ(buf[need], '\x7f') << text;
    }
}

TEST_F(MessagesTest, LengthByteSizesTheBuffer) {
    ol_rom_error_text_t msg = OL_ERROR_TEXT("soft reboot\r\n");
    EXPECT_EQ(decompress_length(msg), 14u);
    char buf[14];
    EXPECT_STREQ(decompress(msg, buf), "soft reboot\r\n");
}

TEST_F(MessagesTest, PrintedThroughTheFormattedPrinter) {
    string_sink_t sink;
    // %S expands a message given as an argument; the format itself is a
    // message whose %q refers to an interned string.
    ol_printf(&sink.print, "[%S]", OL_ERROR_TEXT("pystack exhausted"));
    ol_cprintf(&sink.print, OL_ERROR_TEXT("'%q' object isn't callable"), static_cast<qstr>(OL_QSTR_int));
    EXPECT_EQ(sink.text, "[pystack exhausted]'int' object isn't callable");
}

TEST_F(MessagesTest, CompressedFormIsSmallerThanPlainText) {
    size_t plain = 0;
    for (unsigned i = 0; i < ol_compressed_messages::count; i++) {
        plain += std::strlen(ol_compressed_messages::texts[i]) + 1;
    }
    size_t codes = 0;
    for (unsigned i = 0; i <= ol_compressed_max_code_bits; i++) {
        codes += ol_compressed_lengths[i];
    }
    size_t words = 0;
    for (unsigned j = 0; j < ol_compressed_wlencount_len; j++) {
        words += ol_compressed_wlencount[j] * (j + 2);
    }
    size_t compressed = ol_compressed_messages::pool_size + (ol_compressed_max_code_bits + 1u) + codes +
                        ol_compressed_wlencount_len + words;
    EXPECT_LT(compressed, plain);
    RecordProperty("compressed_bytes", static_cast<int>(compressed));
    RecordProperty("plain_bytes", static_cast<int>(plain));
}
