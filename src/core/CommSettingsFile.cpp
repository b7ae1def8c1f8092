#include "core/CommSettingsFile.h"

#include "core/NumericText.h"
#include "core/ReadableFile.h"
#include "core/SystemReason.h"

#include <cstdint>
#include <istream>
#include <streambuf>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

namespace envpanel::CommSettingsFile {

namespace {

constexpr int numbersNeeded = 8;
// No number the program writes is anywhere near this long; a longer item means
// the file is not a comm.set, and reading stops there.
constexpr std::size_t longestItem = 64;

// A number whose value, taken to the nearest whole number as an integer
// variable takes it (halves to the even neighbour), lies within [low, high].
bool fitsInteger(std::string_view text, std::int64_t low, std::int64_t high)
{
    const std::optional<std::int64_t> value = roundedToNearest(text);
    return value && *value >= low && *value <= high;
}

Result failure(std::string error)
{
    return Result{false, std::move(error)};
}

std::string countText(int count)
{
    if (count == 0)
        return "没有数字";
    return "只有 " + std::to_string(count) + " 个数字";
}

std::string itemName(const std::string &name, int index)
{
    return name + " 的第 " + std::to_string(index + 1) + " 项";
}

// Checks one item; empty when it is good.
std::string itemError(const std::string &name, int index, std::string_view item)
{
    if (item.empty())
        return itemName(name, index) + "是空的，应为数字。";
    if (index == 0 && !fitsInteger(item, std::numeric_limits<std::int16_t>::min(),
                                   std::numeric_limits<std::int16_t>::max()))
        return name + " 的第一个数字必须是 -32768 到 32767 之间的数。";
    if (index == 1 && !fitsInteger(item, std::numeric_limits<std::int32_t>::min(),
                                   std::numeric_limits<std::int32_t>::max()))
        return name + " 的第二个数字必须是 -2147483648 到 2147483647 之间的数。";
    if (!parseNumeric(item))
        return itemName(name, index) + "不是数字。";
    return {};
}

} // namespace

Result check(std::istream &in, const std::string &name)
{
    std::streambuf *buffer = in.rdbuf();
    if (!buffer)
        return failure("无法读取 " + name + "。");
    std::string item;
    int count = 0;
    bool ended = false;
    while (count < numbersNeeded && !ended) {
        item.clear();
        bool itemTooLong = false;
        for (;;) {
            const std::streambuf::int_type next = buffer->sbumpc();
            if (std::streambuf::traits_type::eq_int_type(next, std::streambuf::traits_type::eof())) {
                ended = true;
                break;
            }
            const char c = std::streambuf::traits_type::to_char_type(next);
            if (c == ',' || c == '\n')
                break;
            if (item.size() == longestItem) {
                itemTooLong = true;
                break;
            }
            item += c;
        }
        if (itemTooLong) {
            return failure(itemName(name, count) + "超过 " + std::to_string(longestItem)
                           + " 个字符，应为数字。");
        }
        // A line may end in CR LF: the CR is a blank here.
        const std::string_view text = trimmed(item, " \t\r");
        // A line break at the very end of the file does not open another item.
        if (ended && text.empty())
            break;
        if (std::string error = itemError(name, count, text); !error.empty())
            return failure(std::move(error));
        ++count;
    }
    if (count < numbersNeeded) {
        return failure(name + " 中" + countText(count) + "，至少需要 " + std::to_string(numbersNeeded)
                       + " 个。");
    }
    return Result{true, {}};
}

Result checkFile(const std::string &path)
{
    // Opened without waiting: a pipe would hold start-up until someone writes
    // into it. Only a regular file is read.
    ReadableFile file = openReadableFile(path);
    switch (file.kind) {
    case ReadableFile::Kind::Regular: break;
    case ReadableFile::Kind::Missing: return failure("找不到 " + path + "。");
    case ReadableFile::Kind::Denied: return failure("无法打开 " + path + "：没有读取它的权限。");
    case ReadableFile::Kind::Failed: return failure("无法打开 " + path + "：" + systemReasonText(file.error) + "。");
    case ReadableFile::Kind::Folder: return failure("无法读取 " + path + "：它是一个文件夹，不是文件。");
    case ReadableFile::Kind::Pipe: return failure("无法读取 " + path + "：它是一个管道，不是普通文件。");
    case ReadableFile::Kind::NotRegular: return failure("无法读取 " + path + "：它不是普通文件。");
    }
    std::istream in(file.bytes.get());
    return check(in, path);
}

} // namespace envpanel::CommSettingsFile
