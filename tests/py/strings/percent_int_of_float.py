# Guards %d, %i and %u of a float: a finite float of any size becomes the
# integer of its exact value (truncated toward zero); only infinities and NaN
# raise.
for v in (1.5, -1.5, 0.5, -0.0, 2.0**31, -2.0**31, 2.0**63, 2.0**64, 2.0**70, -2.0**80,
          3.0 * 2**60, 2.0**100, 2.0**127):
    print('%d|%i|%u' % (v, v, v))
print('%30d|%-25i|%+u|%05d' % (2.0**70, -2.0**70, 2.0**64, -1.5))
for bad in (float('inf'), -float('inf'), float('nan')):
    try:
        '%d' % bad
    except (OverflowError, ValueError) as e:
        print(type(e).__name__)
