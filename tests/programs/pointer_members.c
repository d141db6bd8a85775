/* Pointers kept in structure members and array elements, used as the base of a further
 * selection: "->" after a member or an element (s.next->id, a[i]->id, p->next->id) and a
 * subscript after a pointer member (s.ptr[i], p->ptr[i]) or a pointer element (a[i][j]). */
struct node {
  u8 id;
  struct node *next;
};

struct holder {
  u8 n;
  u8 *ptr;
  u8 pad;
};

u8 out[10];
struct node nodes[3];
struct node *heads[2];
struct holder h;
u8 data[5] = {1, 2, 3, 4, 5};
u8 *rows[2];

void test_main(void) {
  struct node *np;
  struct holder *hp;
  u8 i = 1;
  u16 k = 1;

  nodes[0].id = 10;
  nodes[1].id = 11;
  nodes[2].id = 12;
  nodes[0].next = &nodes[2];
  nodes[2].next = &nodes[1];
  nodes[1].next = 0;
  heads[0] = &nodes[1];
  heads[1] = &nodes[2];
  np = &nodes[0];
  out[0] = np->id;
  out[1] = nodes[0].next->id;
  out[2] = np->next->id;
  out[3] = np->next->next->id;
  out[4] = heads[i]->next->id;
  h.ptr = &data[1];
  hp = &h;
  out[5] = h.ptr[i];
  out[6] = hp->ptr[k];
  rows[0] = data;
  rows[1] = &data[2];
  out[7] = rows[i][i];
  hp->ptr[2] = 40;
  out[8] = data[3];
  np->next->next->id = 33;
  out[9] = nodes[1].id;
}
