# Guards the class builder and type(): the body's namespace becomes the class
# dictionary and the caller's namespace comes back even when the body raises;
# type() with three arguments builds the same kind of class.

marker = 'module'
try:
    class Broken:
        marker = 'class body'
        raise KeyError
except:
    pass
print(marker)

Point = type('Point', (), {'dims': 2, 'norm': lambda self: self.x * self.x + self.y * self.y})
p = Point()
p.x, p.y = 3, 4
print(Point.__name__, Point.dims, p.norm(), type(p) is Point, type(Point) is type)

Point3 = type('Point3', (Point,), {'dims': 3})
q = Point3()
q.x, q.y = 1, 1
print(Point3.dims, q.norm(), Point3.__bases__ == (Point,), object.__bases__)

class Named(list):
    def total(self):
        n = 0
        for v in self:
            n += v
        return n
    @property
    def size(self):
        return len(self)

n = Named((1, 2, 3))
n.append(4)
print(n.total(), n.size, n[-1], n)
