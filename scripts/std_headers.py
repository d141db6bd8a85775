"""Which standard header declares each name of the standard library the suite uses.

A name maps to the headers that may bring it in directly; the first is the one to include.
Names that nearly every standard header declares (std::size_t) are not listed.
"""

_TABLE = {
    "<algorithm>": "adjacent_find all_of any_of binary_search clamp copy_backward copy_if copy_n count count_if "
                   "equal equal_range fill fill_n find find_end find_first_of find_if find_if_not for_each "
                   "generate generate_n includes inplace_merge is_permutation is_sorted lexicographical_compare "
                   "lower_bound make_heap max max_element merge min min_element minmax minmax_element mismatch "
                   "next_permutation none_of nth_element partial_sort partition pop_heap push_heap remove "
                   "remove_copy remove_if replace replace_copy replace_if reverse reverse_copy rotate search "
                   "search_n set_difference set_intersection set_union shuffle sort sort_heap stable_partition "
                   "stable_sort transform unique unique_copy upper_bound",
    "<array>": "array",
    "<atomic>": "atomic atomic_flag memory_order_relaxed memory_order_acquire memory_order_release",
    "<bitset>": "bitset",
    "<cctype>": "isalnum isalpha isblank iscntrl isdigit isgraph islower isprint ispunct isspace isupper "
                "isxdigit tolower toupper",
    "<cerrno>": "errno",
    "<charconv>": "from_chars to_chars chars_format",
    "<chrono>": "chrono",
    "<cmath>": "acos asin atan atan2 ceil cos cosh exp fabs floor fmod frexp hypot isfinite isinf isnan "
               "ldexp llround log log10 log2 lround modf nearbyint pow round signbit sin sinh sqrt tan "
               "tanh trunc",
    "<condition_variable>": "condition_variable",
    "<csignal>": "signal sig_atomic_t raise",
    "<cstdarg>": "va_list",
    "<cstdint>": "int8_t int16_t int32_t int64_t uint8_t uint16_t uint32_t uint64_t intptr_t uintptr_t "
                 "intmax_t uintmax_t",
    "<cstdio>": "FILE fclose feof ferror fflush fgetc fgets fopen fprintf fputc fputs fread fseek ftell "
                "fwrite getc printf putchar puts remove rename snprintf sprintf sscanf tmpfile vsnprintf "
                "perror",
    "<cstdlib>": "abort atexit atof atoi atol atoll exit free getenv malloc qsort realloc strtod strtol "
                 "strtoll strtoul strtoull system _Exit",
    "<cstring>": "memchr memcmp memcpy memmove memset strcat strchr strcmp strcpy strcspn strerror strlen "
                 "strncat strncmp strncpy strpbrk strrchr strspn strstr strtok",
    "<ctime>": "time_t tm localtime gmtime strftime mktime difftime clock",
    "<deque>": "deque",
    "<exception>": "exception exception_ptr current_exception rethrow_exception terminate",
    "<filesystem>": "filesystem",
    "<fstream>": "ifstream ofstream fstream filebuf",
    "<functional>": "function bind cref ref reference_wrapper invoke not_fn",
    "<initializer_list>": "initializer_list",
    "<iomanip>": "setw setfill setprecision hex_out put_time",
    "<iostream>": "cout cerr cin clog",
    "<istream>": "istream",
    "<iterator>": "back_inserter front_inserter inserter istreambuf_iterator ostreambuf_iterator "
                  "istream_iterator ostream_iterator distance advance next prev reverse_iterator "
                  "make_move_iterator",
    "<limits>": "numeric_limits",
    "<list>": "list",
    "<map>": "map multimap",
    "<memory>": "unique_ptr shared_ptr weak_ptr make_unique make_shared enable_shared_from_this "
                "allocator addressof",
    "<mutex>": "mutex lock_guard unique_lock scoped_lock recursive_mutex call_once once_flag",
    "<numeric>": "accumulate iota inner_product partial_sum adjacent_difference gcd lcm reduce",
    "<optional>": "optional nullopt make_optional",
    "<ostream>": "ostream endl",
    "<queue>": "queue priority_queue",
    "<random>": "mt19937 mt19937_64 random_device uniform_int_distribution uniform_real_distribution "
                "minstd_rand",
    "<regex>": "regex regex_match regex_search regex_replace smatch cmatch",
    "<set>": "set multiset",
    "<span>": "span",
    "<sstream>": "stringstream istringstream ostringstream",
    "<stack>": "stack",
    "<stdexcept>": "runtime_error logic_error out_of_range invalid_argument length_error range_error "
                   "overflow_error underflow_error domain_error",
    "<string>": "string u16string u32string wstring stoi stol stoll stoul stoull stod stof to_string "
                "getline char_traits",
    "<string_view>": "string_view",
    "<system_error>": "error_code system_error errc generic_category system_category",
    "<thread>": "thread this_thread",
    "<tuple>": "tuple make_tuple tie get_if_tuple apply",
    "<type_traits>": "is_same is_same_v enable_if enable_if_t decay_t remove_cv_t remove_reference_t "
                     "underlying_type underlying_type_t is_integral is_integral_v is_signed is_signed_v "
                     "is_unsigned_v conditional conditional_t integral_constant true_type false_type "
                     "is_enum_v is_pointer_v is_trivially_copyable_v make_unsigned_t make_signed_t",
    "<unordered_map>": "unordered_map unordered_multimap",
    "<unordered_set>": "unordered_set unordered_multiset",
    "<utility>": "pair make_pair swap exchange forward move as_const index_sequence make_index_sequence "
                 "in_place declval",
    "<variant>": "variant visit holds_alternative get_if monostate",
    "<vector>": "vector",
}

# Other headers that declare a name as well, so including one of them is enough.
_ALSO = {
    "pair": ["<map>", "<unordered_map>", "<tuple>"],
    "move": ["<algorithm>"],
    "swap": ["<algorithm>", "<string>", "<vector>", "<array>", "<map>", "<set>", "<unordered_map>",
             "<unordered_set>", "<memory>", "<functional>", "<optional>", "<variant>", "<tuple>"],
    "getline": ["<istream>", "<iostream>", "<sstream>", "<fstream>"],
    "remove": ["<algorithm>"],
    "next": ["<utility>"],
    "distance": [],
    "abs": [],
    "endl": ["<iostream>"],
    "istream": ["<iostream>", "<sstream>", "<fstream>"],
    "ostream": ["<iostream>", "<sstream>", "<fstream>"],
    "tolower": ["<locale>"],
    "toupper": ["<locale>"],
    "isdigit": ["<locale>"],
    "isspace": ["<locale>"],
    "isalpha": ["<locale>"],
    "isalnum": ["<locale>"],
    "isxdigit": ["<locale>"],
    "isprint": ["<locale>"],
    "isupper": ["<locale>"],
    "islower": ["<locale>"],
    "get_if": [],
    "memory_order_relaxed": [],
    "char_traits": ["<string_view>"],
    "initializer_list": ["<vector>", "<string>", "<map>", "<set>", "<array>", "<algorithm>",
                         "<unordered_map>", "<unordered_set>", "<list>", "<deque>", "<utility>",
                         "<functional>", "<optional>", "<variant>", "<tuple>", "<string_view>"],
    "hex_out": [],
    "errc": ["<filesystem>"],
    "error_code": ["<filesystem>"],
    "exception": ["<stdexcept>", "<new>", "<typeinfo>", "<future>"],
    "reverse_iterator": ["<string>", "<vector>", "<array>", "<map>", "<set>", "<string_view>", "<deque>",
                         "<list>", "<span>"],
    "signal": [],
    "time_t": ["<chrono>"],
}


def _build():
    headers = {}
    for header, names in _TABLE.items():
        for name in names.split():
            headers.setdefault(name, [])
            if header not in headers[name]:
                headers[name].append(header)
    for name, more in _ALSO.items():
        if name in headers:
            for h in more:
                if h not in headers[name]:
                    headers[name].append(h)
    # The C headers' names come with their .h forms as well.
    for name, hs in headers.items():
        for h in list(hs):
            if h.startswith("<c") and h[2:-1] + ".h" not in h:
                c_form = "<" + h[2:-1] + ".h>"
                if h in ("<cstdint>", "<cstdio>", "<cstdlib>", "<cstring>", "<cmath>", "<cctype>",
                         "<ctime>", "<csignal>", "<cstdarg>", "<cerrno>"):
                    hs.append(c_form)
    return headers


HEADERS_OF = _build()
