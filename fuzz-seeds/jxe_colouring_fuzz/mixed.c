#define M(a) \
  x = a; \
  y;
if (a) /* open
  "str */ int" */ {
  case ONE: f(")"); // ( tail
}
