#include "formats/common.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

#include "support/fileio.h"
#include "support/textcodec.h"

namespace glossmith {

std::string ItemIdentity(std::string_view fileName, std::int32_t id)
{
    std::string text;
    AssignItemIdentity(text, fileName, id);
    return text;
}

void AssignItemIdentity(std::string& out, std::string_view fileName, std::int32_t id)
{
    out.assign(fileName).push_back(':');
    out.append(std::to_string(id));
}

bool ParseItemIdentity(std::string_view text, std::string& fileName, std::int32_t& id)
{
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos)
        return false;
    std::string_view digits = text.substr(colon + 1);
    bool negative = false;
    if (!digits.empty() && digits.front() == '-') {
        negative = true;
        digits.remove_prefix(1);
    }
    if (digits.empty() || digits.size() > 10)
        return false;
    std::int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    if (negative)
        value = -value;
    if (value < INT32_MIN || value > INT32_MAX)
        return false;
    fileName.assign(text.substr(0, colon));
    id = static_cast<std::int32_t>(value);
    return true;
}

TTextBlocks::TTextBlocks(const std::string& path, std::size_t blockSize)
    : FFile(std::make_unique<TInputFile>(path)), FBuffer(std::max<std::size_t>(blockSize, 1))
{
    FText = std::string_view(FBuffer.data(), 0);
}

void TTextBlocks::More()
{
    if (FAtEnd)
        return;
    const std::size_t held = FText.size();
    if (held == FBuffer.size()) {
        std::vector<char> larger(FBuffer.size() * 2);
        std::memcpy(larger.data(), FText.data(), held);
        FBuffer.swap(larger);
    } else if (held > 0 && FText.data() != FBuffer.data()) {
        std::memmove(FBuffer.data(), FText.data(), held);
    }
    const std::size_t got = FFile->Read(FBuffer.data() + held, FBuffer.size() - held);
    FAtEnd = got == 0;
    FText = std::string_view(FBuffer.data(), held + got);
}

TTextFault FindTextFault(std::string_view text)
{
    // One pass for the usual text, ASCII without zero bytes; the UTF-8 check
    // only where there are other bytes.
    constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    std::uint64_t high = 0, zero = 0;  // a zero byte leaves its top bit in (word - 1) & ~word
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        high |= word;
        zero |= (word - kOnes) & ~word;
    }
    for (; i < text.size(); ++i) {
        high |= static_cast<unsigned char>(text[i]);
        zero |= text[i] == '\0' ? kHighs : 0;
    }
    if ((high & kHighs) != 0 && FindInvalidUTF8(text) != std::string_view::npos)
        return TTextFault::NotUTF8;
    return (zero & kHighs) != 0 ? TTextFault::Zero : TTextFault::None;
}

std::size_t LineOfOffset(std::string_view data, std::size_t offset)
{
    offset = std::min(offset, data.size());
    return 1 + static_cast<std::size_t>(std::count(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

}  // namespace glossmith
