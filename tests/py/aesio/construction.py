# Guards the AES object's checks and properties: a mode must be given, key
# and IV lengths, the mode property's values, and the module constants.
import aesio

print(aesio.MODE_ECB, aesio.MODE_CBC, aesio.MODE_CTR, aesio.block_size, aesio.key_size)

def attempt(f, *args, **kw):
    try:
        print(f(*args, **kw))
    except Exception as e:
        print(type(e).__name__ + ":", e)

attempt(aesio.AES, b"0" * 16)
attempt(aesio.AES, b"0" * 15, aesio.MODE_ECB)
attempt(aesio.AES, b"0" * 33, aesio.MODE_ECB)
attempt(aesio.AES, b"0" * 16, 3)
attempt(aesio.AES, b"0" * 16, aesio.MODE_CBC, b"x" * 15)
attempt(aesio.AES, 16, aesio.MODE_CBC)
cipher = aesio.AES(b"k" * 24, mode=aesio.MODE_CBC, IV=b"i" * 16, counter=7, segment_size=1)
print(cipher.mode)
cipher.mode = aesio.MODE_CTR
print(cipher.mode)
try:
    cipher.mode = 4
except NotImplementedError as e:
    print(e, cipher.mode)
attempt(cipher.rekey, b"k" * 20)
attempt(cipher.rekey, b"k" * 32, b"iv")
print(cipher.rekey(b"k" * 32, None), cipher.rekey(b"k" * 16, b"i" * 16))
attempt(cipher.encrypt_into, b"a" * 16, b"b" * 16)
