#include "pdf/render/PDFPageBitmapPool.h"

#include <cstdlib>

#include <sys/mman.h>
#include <limits>
#include <mutex>
#include <vector>

namespace pw::pdf {

namespace {

class TBufferPool {
public:
    // A few pages' worth for every thread that renders at once.
    static constexpr std::size_t CountLimit = 8;
    static constexpr std::size_t ByteLimit = std::size_t(96) << 20;

    struct TBuffer {
        void* Data = nullptr;
        std::size_t Bytes = 0;
    };

    TBuffer Take(std::size_t bytes)
    {
        {
            std::lock_guard lock(FMutex);
            // The smallest kept buffer that holds the page, if it is not
            // much larger than the page.
            std::size_t best = FFree.size();
            for (std::size_t i = 0; i < FFree.size(); ++i)
                if (FFree[i].Bytes >= bytes && FFree[i].Bytes <= bytes + bytes / 4 &&
                    (best == FFree.size() || FFree[i].Bytes < FFree[best].Bytes))
                    best = i;
            if (best < FFree.size()) {
                const TBuffer buffer = FFree[best];
                FFree.erase(FFree.begin() + std::ptrdiff_t(best));
                FBytes -= buffer.Bytes;
                return buffer;
            }
        }
        return Allocate(bytes);
    }

    void Give(TBuffer buffer)
    {
        std::lock_guard lock(FMutex);
        if (buffer.Bytes <= ByteLimit) {
            // The oldest go first to make room.
            while (!FFree.empty() && (FFree.size() >= CountLimit || FBytes + buffer.Bytes > ByteLimit)) {
                FBytes -= FFree.front().Bytes;
                Release(FFree.front());
                FFree.erase(FFree.begin());
            }
            FFree.push_back(buffer);
            FBytes += buffer.Bytes;
            return;
        }
        Release(buffer);
    }

    std::size_t Count()
    {
        std::lock_guard lock(FMutex);
        return FFree.size();
    }

    std::size_t Bytes()
    {
        std::lock_guard lock(FMutex);
        return FBytes;
    }

private:
    // Fresh memory is mapped with its pages made present in one call: left
    // to fault in one by one as the page is first painted, the same pages
    // cost several times as much.
    static TBuffer Allocate(std::size_t bytes)
    {
        void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        return TBuffer{data == MAP_FAILED ? nullptr : data, bytes};
    }

    static void Release(const TBuffer& buffer) { munmap(buffer.Data, buffer.Bytes); }

    std::mutex FMutex;
    std::vector<TBuffer> FFree;
    std::size_t FBytes = 0;
};

// Never destroyed: pictures may outlive every other static.
TBufferPool& Pool()
{
    static auto* pool = new TBufferPool();
    return *pool;
}

void GiveBack(void* info)
{
    auto* buffer = static_cast<TBufferPool::TBuffer*>(info);
    Pool().Give(*buffer);
    delete buffer;
}

} // namespace

QImage MakePageBitmap(int width, int height, QImage::Format format)
{
    if (width <= 0 || height <= 0)
        return {};
    const std::size_t line = std::size_t(width) * 4;
    if (std::size_t(height) > std::numeric_limits<std::size_t>::max() / line ||
        line > std::size_t(std::numeric_limits<int>::max()))
        return {};
    const std::size_t bytes = line * std::size_t(height);
    const TBufferPool::TBuffer buffer = Pool().Take(bytes);
    if (!buffer.Data)
        return {};
    auto* info = new TBufferPool::TBuffer(buffer);
    QImage image(static_cast<uchar*>(buffer.Data), width, height, qsizetype(line), format, GiveBack, info);
    if (image.isNull()) {
        // Qt refused the size; the buffer goes back at once.
        GiveBack(info);
        return {};
    }
    return image;
}

std::size_t PageBitmapPoolCount()
{
    return Pool().Count();
}

std::size_t PageBitmapPoolBytes()
{
    return Pool().Bytes();
}

} // namespace pw::pdf
