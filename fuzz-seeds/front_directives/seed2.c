/*
 * Directives choose the target part, a default type and build options around one array definition.
 */
#device pic16f877a
#type int=16
/* The three initialisers fill the array exactly, leaving no element to be zeroed. */
long a[3] = {1,2,3};
#export(file="x.o", only=a+b)
#import(file=y.o,coff)
#ignore_warnings 201,202
#opt 5
#case
