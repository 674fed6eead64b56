#include "core/plist/PlistBounds.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tarnwick::PlistBounds {
namespace {

// The binary format: "bplist00", the objects, an offset table, a 32-byte trailer.
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kTrailerSize = 32;

enum Marker : std::uint8_t {
    kData = 0x40,
    kAsciiString = 0x50,
    kUnicodeString = 0x60,
    kArray = 0xA0,
    kSet = 0xC0,
    kDictionary = 0xD0,
};

std::uint64_t bigEndian(const unsigned char* bytes, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value = (value << 8) | bytes[i];
    return value;
}

class BinaryGraph {
  public:
    BinaryGraph(std::string_view bytes, const PlistLimits& limits)
        : data_(reinterpret_cast<const unsigned char*>(bytes.data())),
          size_(bytes.size()),
          limits_(limits) {}

    bool withinLimits() {
        if (size_ < kHeaderSize + kTrailerSize) return false;
        const unsigned char* trailer = data_ + size_ - kTrailerSize;
        offsetSize_ = trailer[6];
        refSize_ = trailer[7];
        objectCount_ = bigEndian(trailer + 8, 8);
        const std::uint64_t rootIndex = bigEndian(trailer + 16, 8);
        tableOffset_ = bigEndian(trailer + 24, 8);
        objectsEnd_ = tableOffset_;

        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return false;
        if (objectCount_ == 0 || objectCount_ > limits_.maxObjects) return false;
        if (rootIndex >= objectCount_) return false;
        const std::uint64_t tableSpace = size_ - kTrailerSize;
        if (tableOffset_ < kHeaderSize || tableOffset_ > tableSpace) return false;
        if (objectCount_ > (tableSpace - tableOffset_) / offsetSize_) return false;

        nodes_.assign(objectCount_, Node{});
        return walk(rootIndex);
    }

  private:
    struct Node {
        std::uint8_t state = 0;  // 0 unseen, 1 on the current path, 2 measured
        std::uint32_t height = 0;
        std::uint64_t objects = 0;
        std::uint64_t payload = 0;
    };

    struct Frame {
        std::uint64_t index;
        std::uint64_t refsAt;    // byte offset of the first child reference
        std::uint64_t refCount;  // children (a dictionary's keys and values)
        std::uint64_t nextRef = 0;
        std::uint32_t height = 1;
        std::uint64_t objects = 1;
        std::uint64_t payload = 0;
    };

    static bool hasCount(std::uint8_t marker) {
        switch (marker & 0xF0) {
            case kData:
            case kAsciiString:
            case kUnicodeString:
            case kArray:
            case kSet:
            case kDictionary:
                return true;
            default:
                return false;
        }
    }

    // The object's marker and count, and where its own content starts.
    bool header(std::uint64_t index, std::uint8_t& marker, std::uint64_t& count,
                std::uint64_t& contentAt) const {
        const std::uint64_t offset =
            bigEndian(data_ + tableOffset_ + index * offsetSize_, offsetSize_);
        if (offset < kHeaderSize || offset >= objectsEnd_) return false;
        marker = data_[offset];
        count = marker & 0x0F;
        contentAt = offset + 1;
        if (count == 0x0F && hasCount(marker)) {
            if (contentAt >= objectsEnd_ || (data_[contentAt] & 0xF0) != 0x10) return false;
            const std::uint64_t width = std::uint64_t{1} << (data_[contentAt] & 0x0F);
            if (width > 8 || contentAt + 1 + width > objectsEnd_) return false;
            count = bigEndian(data_ + contentAt + 1, width);
            contentAt += 1 + width;
        }
        return true;
    }

    // The parser ends a string at its first NUL, silently giving another text
    // (a shorter identifier): such a list cannot be read faithfully.
    bool textWithoutNul(std::uint64_t at, std::uint64_t count, std::uint64_t unitSize) const {
        if (count > (objectsEnd_ - std::min(at, objectsEnd_)) / unitSize) return false;
        for (std::uint64_t i = 0; i < count; ++i) {
            bool zero = true;
            for (std::uint64_t k = 0; k < unitSize; ++k)
                zero = zero && data_[at + i * unitSize + k] == 0;
            if (zero) return false;
        }
        return true;
    }

    bool open(std::uint64_t index, Frame& frame) const {
        std::uint8_t marker = 0;
        std::uint64_t count = 0;
        std::uint64_t contentAt = 0;
        if (!header(index, marker, count, contentAt)) return false;
        frame = Frame{index, contentAt, 0};
        switch (marker & 0xF0) {
            case kArray:
            case kSet:
                frame.refCount = count;
                break;
            case kDictionary:
                if (count > UINT64_MAX / 2) return false;
                frame.refCount = count * 2;
                break;
            case kData:
                frame.payload = count;
                break;
            case kAsciiString:
                frame.payload = count;
                if (!textWithoutNul(contentAt, count, 1)) return false;
                break;
            case kUnicodeString:
                // UTF-16 units become up to three bytes of UTF-8 each.
                if (count > UINT64_MAX / 3) return false;
                frame.payload = count * 3;
                if (!textWithoutNul(contentAt, count, 2)) return false;
                break;
            default:
                break;
        }
        if (frame.refCount > 0 && (frame.refCount > (objectsEnd_ - contentAt) / refSize_))
            return false;
        return frame.payload <= limits_.maxPayloadBytes;
    }

    bool tooBig(std::uint64_t height, std::uint64_t objects, std::uint64_t payload) const {
        return height > limits_.maxDepth || objects > limits_.maxObjects ||
               payload > limits_.maxPayloadBytes;
    }

    // Depth-first with an explicit stack bounded by the depth limit; every object is
    // measured once, and a shared one adds its measure again for each use.
    bool walk(std::uint64_t rootIndex) {
        std::vector<Frame> stack;
        Frame first{};
        if (!open(rootIndex, first)) return false;
        nodes_[rootIndex].state = 1;
        stack.push_back(first);

        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.nextRef < top.refCount) {
                const std::uint64_t child =
                    bigEndian(data_ + top.refsAt + top.nextRef * refSize_, refSize_);
                ++top.nextRef;
                if (child >= objectCount_) return false;
                Node& node = nodes_[child];
                if (node.state == 1) return false;  // a cycle
                if (node.state == 2) {
                    if (!add(top, node)) return false;
                    continue;
                }
                if (stack.size() >= limits_.maxDepth) return false;
                Frame next{};
                if (!open(child, next)) return false;
                node.state = 1;
                stack.push_back(next);
                continue;
            }
            const Frame done = top;
            stack.pop_back();
            Node& node = nodes_[done.index];
            node = Node{2, done.height, done.objects, done.payload};
            if (!stack.empty() && !add(stack.back(), node)) return false;
        }
        return true;
    }

    bool add(Frame& parent, const Node& child) const {
        parent.height = std::max<std::uint32_t>(parent.height, child.height + 1);
        parent.objects += child.objects;
        parent.payload += child.payload;
        return !tooBig(parent.height, parent.objects, parent.payload);
    }

    const unsigned char* data_;
    std::uint64_t size_;
    const PlistLimits& limits_;
    std::uint64_t offsetSize_ = 0;
    std::uint64_t refSize_ = 0;
    std::uint64_t objectCount_ = 0;
    std::uint64_t tableOffset_ = 0;
    std::uint64_t objectsEnd_ = 0;
    std::vector<Node> nodes_;
};

// One pass over XML text that counts elements and tracks their nesting; the
// markup that holds no elements is stepped over whole.
class XmlScan {
  public:
    XmlScan(std::string_view bytes, const PlistLimits& limits)
        : bytes_(bytes),
          maxElements_(limits.maxObjects + 1),
          // The <plist> element itself is one level above the values.
          maxNesting_(limits.maxDepth + 1) {}

    bool withinLimits() {
        while ((at_ = bytes_.find('<', at_)) != std::string_view::npos)
            if (!step(bytes_.substr(at_))) return false;
        return true;
    }

  private:
    // One construct starting at '<'; false when it is unterminated or breaks a limit.
    bool step(std::string_view rest) {
        if (rest.starts_with("<!--")) return skipDelimited(4, "-->");
        if (rest.starts_with("<![CDATA[")) return skipDelimited(9, "]]>");
        if (rest.starts_with("<?")) return skipDelimited(2, "?>");
        if (rest.starts_with("<!")) return skipDocumentType();
        if (rest.starts_with("</")) return endTag();
        return startTag();
    }

    bool skipPast(std::string_view end) {
        const std::size_t found = bytes_.find(end, at_);
        if (found == std::string_view::npos) return false;
        at_ = found + end.size();
        return true;
    }

    bool skipDelimited(std::size_t openerSize, std::string_view end) {
        at_ += openerSize;
        return skipPast(end);
    }

    // A document type, possibly with an internal subset in brackets.
    bool skipDocumentType() {
        const std::size_t close = bytes_.find('>', at_);
        const std::size_t bracket = bytes_.find('[', at_);
        if (bracket != std::string_view::npos && bracket < close) {
            at_ = bracket + 1;
            if (!skipPast("]")) return false;
        }
        return skipPast(">");
    }

    bool endTag() {
        if (depth_ == 0) return false;
        --depth_;
        at_ += 2;
        return skipPast(">");
    }

    // Attribute values may hold '>' inside quotes.
    bool startTag() {
        ++at_;
        char quote = 0;
        while (at_ < bytes_.size() && (quote || bytes_[at_] != '>')) {
            if (quote && bytes_[at_] == quote)
                quote = 0;
            else if (!quote && (bytes_[at_] == '"' || bytes_[at_] == '\''))
                quote = bytes_[at_];
            ++at_;
        }
        if (at_ >= bytes_.size()) return false;
        const bool selfClosing = bytes_[at_ - 1] == '/';
        ++at_;
        if (++elements_ > maxElements_) return false;
        return selfClosing || ++depth_ <= maxNesting_;
    }

    std::string_view bytes_;
    std::size_t maxElements_;
    std::size_t maxNesting_;
    std::size_t at_ = 0;
    std::size_t depth_ = 0;
    std::size_t elements_ = 0;
};

}  // namespace

bool binaryWithinLimits(std::string_view bytes, const PlistLimits& limits) {
    return BinaryGraph(bytes, limits).withinLimits();
}

bool xmlWithinLimits(std::string_view bytes, const PlistLimits& limits) {
    return XmlScan(bytes, limits).withinLimits();
}

}  // namespace tarnwick::PlistBounds
