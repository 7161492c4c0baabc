// A tiny program file; the build gives each copy its own version (or none).
int main() {
    return 0;
}
