// Peak memory of a stretch of a test: resident (the kernel's high-water mark) and, under
// AddressSanitizer, the heap's live bytes.
#pragma once

namespace testsupport {

// Resets both peaks when made. Under AddressSanitizer two effects of the sanitizer show in
// the resident peak: freed blocks wait in its quarantine, and every large block has its
// shadow (an eighth of its size) written for a moment when it is allocated, even a block
// from calloc that is never touched. The heap peak has neither.
class PeakMemory {
 public:
  PeakMemory();
  // How far the resident peak since construction rose above the resident memory then.
  long residentGrownKiB() const;
  // How far the heap's live bytes rose above those live at construction; -1 in a program
  // built without AddressSanitizer.
  long heapGrownKiB() const;
  static bool heapMeasured();

 private:
  long m_startResidentKiB;
  unsigned long long m_startHeap;
};

}  // namespace testsupport
