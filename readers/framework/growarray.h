// The readers' growable array: contiguous elements, initial capacity 12,
// growing to capacity + capacity / 2 + 1 when an element is appended to a
// full array. Clearing keeps the block, so an array reused from request to
// request stops allocating once it has grown to the largest request.
#ifndef TSY_READERS_FRAMEWORK_GROWARRAY_H
#define TSY_READERS_FRAMEWORK_GROWARRAY_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

// Called when a capacity no longer fits in 32 bits: the out-of-memory
// handler when one is installed (it makes the append fail by throwing),
// else a message and an abnormal end.
[[noreturn]] inline void growArrayTooLarge() {
  std::new_handler handler = std::get_new_handler();
  if (handler) handler();
  std::fputs("fatal error: Array too large\n", stderr);
  std::abort();
}

template <class T>
class GrowArray {
  static_assert(std::is_trivially_copyable<T>::value, "GrowArray holds plain values");

 public:
  explicit GrowArray(uint32_t capacity = 12)
      : fData(static_cast<T*>(::operator new(sizeof(T) * (capacity ? capacity : 1)))),
        fSize(0),
        fCapacity(capacity ? capacity : 1) {}
  ~GrowArray() { ::operator delete(fData); }
  GrowArray(GrowArray const&) = delete;
  GrowArray& operator=(GrowArray const&) = delete;

  void push(T const& v) {
    if (fSize == fCapacity) grow();
    fData[fSize++] = v;
  }
  void clear() { fSize = 0; }
  void pop() { --fSize; }
  uint32_t size() const { return fSize; }
  T* data() { return fData; }
  T const* data() const { return fData; }
  T& operator[](uint32_t i) { return fData[i]; }
  T const& operator[](uint32_t i) const { return fData[i]; }

 private:
  void grow() {
    uint32_t next = fCapacity + fCapacity / 2 + 1;
    if (next < fCapacity || uint64_t(next) * sizeof(T) > SIZE_MAX) growArrayTooLarge();
    T* block = static_cast<T*>(::operator new(sizeof(T) * next));
    std::memcpy(static_cast<void*>(block), fData, sizeof(T) * fSize);
    ::operator delete(fData);
    fData = block;
    fCapacity = next;
  }

  T* fData;
  uint32_t fSize;
  uint32_t fCapacity;
};

#endif
