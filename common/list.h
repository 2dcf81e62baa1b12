// The singly linked list under the parameter lists and the list of open
// maps. New elements always go to the head.
#ifndef TSY_COMMON_LIST_H
#define TSY_COMMON_LIST_H

template <class T>
class ListIterator;

template <class T>
struct ListElement {
  ListElement* fNext;
  T fData;
  ListElement(ListElement* next, T const& data) : fNext(next), fData(data) {}
};

template <class T>
class List {
 public:
  List() : fHead(nullptr) {}
  // A copy holds copies of the elements in the same order; elements are
  // never shared between two lists.
  List(List const& other) : fHead(nullptr) { appendCopies(other); }
  // Empties this list, then copies as the copy constructor does.
  List& operator=(List const& other) {
    if (this != &other) {
      flush();
      appendCopies(other);
    }
    return *this;
  }
  ~List() { flush(); }

  // A copy of data at the head; returns 1.
  short add(T const& data) {
    fHead = new ListElement<T>(fHead, data);
    return 1;
  }
  // The first element equal to key, or null.
  T* find(T const& key) const {
    for (ListElement<T>* e = fHead; e; e = e->fNext)
      if (e->fData == key) return &e->fData;
    return nullptr;
  }
  // Removes and destroys the first element equal to key; 1 when found.
  short detach(T const& key) {
    for (ListElement<T>** link = &fHead; *link; link = &(*link)->fNext) {
      if ((*link)->fData == key) {
        ListElement<T>* e = *link;
        *link = e->fNext;
        delete e;
        return 1;
      }
    }
    return 0;
  }
  // Removes and destroys the head; 0 when the list is empty.
  short detachHead() {
    if (!fHead) return 0;
    ListElement<T>* e = fHead;
    fHead = e->fNext;
    delete e;
    return 1;
  }
  // Destroys every element.
  void flush() {
    while (fHead) {
      ListElement<T>* e = fHead;
      fHead = e->fNext;
      delete e;
    }
  }
  // The head's data, or null when empty.
  T* head() const { return fHead ? &fHead->fData : nullptr; }

 protected:
  // For a list of two or more elements: the element before the first element
  // after the head that equals key, or the last element when none does; the
  // head when it is the only element; null when empty.
  ListElement<T>* findPred(T const& key) const {
    if (!fHead) return nullptr;
    ListElement<T>* pred = fHead;
    while (pred->fNext) {
      if (pred->fNext->fData == key) return pred;
      pred = pred->fNext;
    }
    return pred;
  }
  // Puts a copy of each element of other at the head, from other's head on
  // (the copies end up in reverse order). Safe with other == *this: the walk
  // starts at the old head and never reaches the copies.
  void prependCopies(List const& other) {
    for (ListElement<T>* e = other.fHead; e; e = e->fNext) add(e->fData);
  }
  // Appends copies of other's elements after the last element, in order.
  void appendCopies(List const& other) {
    ListElement<T>** tail = &fHead;
    while (*tail) tail = &(*tail)->fNext;
    for (ListElement<T>* e = other.fHead; e; e = e->fNext) {
      *tail = new ListElement<T>(nullptr, e->fData);
      tail = &(*tail)->fNext;
    }
  }

  ListElement<T>* fHead;
  friend class ListIterator<T>;
};

template <class T>
class ListIterator {
 public:
  ListIterator(List<T> const& list) : fList(&list), fCurrent(list.fHead) {}
  // The current element's data, or null at the end.
  T* current() const { return fCurrent ? &fCurrent->fData : nullptr; }
  // Advances, then returns the new current data or null.
  T* operator++() {
    if (fCurrent) fCurrent = fCurrent->fNext;
    return current();
  }
  // Returns the current data (null at the end), then advances.
  T* operator++(int) {
    T* data = current();
    if (fCurrent) fCurrent = fCurrent->fNext;
    return data;
  }
  // 1 while a current element exists.
  operator short() const { return fCurrent != nullptr; }
  // Back to the head.
  void restart() { fCurrent = fList->fHead; }

 private:
  List<T> const* fList;
  ListElement<T>* fCurrent;
};

#endif
