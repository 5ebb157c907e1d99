// Painting, icons from the compiled-in icon files, and the system metrics of icons.
#include <QBuffer>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <map>
#include <set>

#include "QtWindow.h"

namespace {

// The size GetSystemMetrics reports for both icon metrics, and so the size DrawIcon asks an icon
// for.
const int kIconSize = 32;

// Reads a little-endian 16-bit value: the bytes 0x01, 0x00 give 1.
uint16_t word(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The images of an .ico file, each with the size and colour depth its directory gives.
std::unique_ptr<HICON__> readIcon(const IconResource& resource) {
  // An .ico file opens with a 6-byte header (type 1 at offset 2, image count at offset 4),
  // followed by one 16-byte directory entry per image.
  const size_t kHeader = 6;
  const size_t kEntry = 16;
  if (resource.size < kHeader || word(resource.data + 2) != 1) return nullptr;
  const size_t count = word(resource.data + 4);
  // Refuses a header whose directory would run past the data: a count of 3 needs at least 6 + 48 =
  // 54 bytes.
  if (resource.size < kHeader + count * kEntry) return nullptr;
  // fromRawData does not copy, so the reader reads the resource's own bytes; they are used only
  // within this call.
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data),
                                             static_cast<qsizetype>(resource.size));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "ico");
  auto icon = std::make_unique<HICON__>();
  for (size_t i = 0; i < count; ++i) {
    const unsigned char* entry = resource.data + kHeader + i * kEntry;
    // Stops at the first image the reader cannot reach, while an image that fails to decode is
    // only skipped.
    if (!reader.jumpToImage(static_cast<int>(i))) break;
    QImage image = reader.read();
    if (image.isNull()) continue;
    // A width byte of 0 stands for 256 pixels; the word at offset 6 is the entry's bit count.
    const int size = entry[0] == 0 ? 256 : entry[0];
    icon->images.push_back(
        IconImage{size, word(entry + 6), image.convertToFormat(QImage::Format_ARGB32)});
  }
  // A resource with no decodable image yields null, which LoadIcon then does not cache.
  if (icon->images.empty()) return nullptr;
  return icon;
}

}  // namespace

// Takes an exact size at its highest bit count, unscaled; otherwise the smallest larger image,
// otherwise the first one, scaled. With images of 16 and 48, asking for 32 scales the 48 down, and
// asking for 64 scales the 16 up.
QImage HICON__::imageOfSize(int size) const {
  const IconImage* best = nullptr;
  for (const IconImage& candidate : images) {
    if (candidate.size == size && (best == nullptr || candidate.bitCount > best->bitCount)) {
      best = &candidate;
    }
  }
  if (best != nullptr) return best->image;
  for (const IconImage& candidate : images) {
    if (candidate.size > size && (best == nullptr || candidate.size < best->size))
      best = &candidate;
  }
  if (best == nullptr && !images.empty()) best = &images.front();
  if (best == nullptr) return QImage();
  return best->image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QIcon AfxWindowIcon(HICON icon) {
  QIcon result;
  if (icon == nullptr) return result;
  std::set<int> sizes;
  for (const IconImage& image : icon->images) sizes.insert(image.size);
  for (int size : sizes) result.addPixmap(QPixmap::fromImage(icon->imageOfSize(size)));
  return result;
}

// Only successful loads are cached, so a missing or unreadable icon is looked up again on every
// call.
HICON CWinApp::LoadIcon(UINT nIDResource) const {
  // Loaded once and kept for the program's life, like the class library's shared icons.
  static std::map<UINT, std::unique_ptr<HICON__>> loaded;
  auto found = loaded.find(nIDResource);
  if (found != loaded.end()) return found->second.get();
  const IconResource* resource = AfxFindIconResource(nIDResource);
  if (resource == nullptr) return nullptr;
  std::unique_ptr<HICON__> icon = readIcon(*resource);
  HICON handle = icon.get();
  if (icon != nullptr) loaded.emplace(nIDResource, std::move(icon));
  return handle;
}

int GetSystemMetrics(int nIndex) {
  switch (nIndex) {
    case SM_CXICON:
    case SM_CYICON:
      return kIconSize;
    default:
      return 0;
  }
}

CPaintDC::CPaintDC(CWnd* pWnd) {
  // Only while the window paints: Qt paints a widget from its paint event alone.
  QWidget* widget = AfxWidgetOf(pWnd);
  if (widget == nullptr || !pWnd->m_hWnd->painting) return;
  m_hDC = new HDC__{new QPainter(widget), widget};
}

// The painter is deleted before the HDC__ that points to it.
CPaintDC::~CPaintDC() {
  if (m_hDC == nullptr) return;
  delete m_hDC->painter;
  delete m_hDC;
}

BOOL CDC::DrawIcon(int x, int y, HICON hIcon) {
  if (m_hDC == nullptr || hIcon == nullptr) return FALSE;
  const QImage image = hIcon->imageOfSize(GetSystemMetrics(SM_CXICON));
  if (image.isNull()) return FALSE;
  m_hDC->painter->drawImage(QPoint(x, y), image);
  return TRUE;
}
