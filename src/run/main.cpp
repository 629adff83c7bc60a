// Entry of rwytoll: values congestion pricing of runway use for a range of airports.
int main() { return 0; }
