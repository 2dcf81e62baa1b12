#include "common/list.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Exposes the protected predecessor search.
class IntList : public List<int> {
 public:
  int const* pred(int key) const {
    ListElement<int>* e = findPred(key);
    return e ? &e->fData : nullptr;
  }
};

std::vector<int> contents(List<int> const& list) {
  std::vector<int> out;
  for (ListIterator<int> it(list); it; ++it) out.push_back(*it.current());
  return out;
}

// Counts live instances, so that leaks and double destruction show.
struct Counted {
  static int live;
  int v;
  Counted(int x) : v(x) { ++live; }
  Counted(Counted const& o) : v(o.v) { ++live; }
  ~Counted() { --live; }
};
int Counted::live = 0;
bool operator==(Counted const& a, Counted const& b) { return a.v == b.v; }

TEST(List, AddsAtTheHeadAndFindsTheFirstMatch) {
  IntList list;
  EXPECT_EQ(list.add(1), 1);
  list.add(2);
  list.add(3);
  list.add(2);
  EXPECT_EQ(contents(list), (std::vector<int>{2, 3, 2, 1}));
  int* found = list.find(2);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found, list.head());  // the one nearer the head
  EXPECT_EQ(list.find(7), nullptr);

  EXPECT_EQ(list.detach(2), 1);
  EXPECT_EQ(contents(list), (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(list.detach(7), 0);
  EXPECT_EQ(list.detachHead(), 1);
  EXPECT_EQ(contents(list), (std::vector<int>{2, 1}));
  list.flush();
  EXPECT_EQ(list.detachHead(), 0);
  EXPECT_EQ(list.head(), nullptr);
}

TEST(List, PredecessorSearch) {
  IntList list;
  EXPECT_EQ(list.pred(1), nullptr);  // empty
  list.add(5);
  ASSERT_NE(list.pred(9), nullptr);
  EXPECT_EQ(*list.pred(9), 5);  // the only element is its own answer
  list.add(4);
  list.add(3);
  list.add(2);  // 2 3 4 5
  EXPECT_EQ(*list.pred(4), 3);
  EXPECT_EQ(*list.pred(3), 2);
  EXPECT_EQ(*list.pred(2), 5);  // the head is not searched: last element
  EXPECT_EQ(*list.pred(9), 5);
}

TEST(List, IteratorForms) {
  List<int> list;
  list.add(1);
  list.add(2);
  ListIterator<int> it(list);
  ASSERT_NE(it.current(), nullptr);
  EXPECT_EQ(*it.current(), 2);
  int* before = it++;  // postfix: the current one, then advance
  EXPECT_EQ(*before, 2);
  EXPECT_EQ(*it.current(), 1);
  EXPECT_EQ(++it, nullptr);  // prefix: advance, then the new current
  EXPECT_FALSE(it);
  EXPECT_EQ(it++, nullptr);
  it.restart();
  EXPECT_TRUE(it);
  EXPECT_EQ(*++it, 1);
}

TEST(List, CopiesOwnTheirElements) {
  {
    List<Counted> a;
    a.add(Counted(1));
    a.add(Counted(2));
    List<Counted> b(a);  // same order
    EXPECT_EQ(b.head()->v, 2);
    List<Counted> c;
    c.add(Counted(9));
    c = a;
    EXPECT_EQ(c.head()->v, 2);
    List<Counted>& alias = c;  // self-assignment, through an alias
    c = alias;
    EXPECT_EQ(c.head()->v, 2);
    EXPECT_EQ(Counted::live, 6);
    EXPECT_EQ(c.detach(Counted(2)), 1);
    EXPECT_EQ(Counted::live, 5);
  }
  EXPECT_EQ(Counted::live, 0);
}

}  // namespace
