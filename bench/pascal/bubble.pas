program Bubble;
const
  N = 3000;
var
  a: array[1..N] of Integer;
  i, j, t, seed: Integer;
  sorted: Boolean;
begin
  seed := 12345;
  for i := 1 to N do
  begin
    seed := (seed * 1103 + 12345) mod 65536;
    a[i] := seed;
  end;
  for i := 1 to N - 1 do
    for j := 1 to N - i do
      if a[j] > a[j + 1] then
      begin
        t := a[j];
        a[j] := a[j + 1];
        a[j + 1] := t;
      end;
  sorted := True;
  for i := 1 to N - 1 do
    if a[i] > a[i + 1] then
      sorted := False;
  WriteLn(sorted, ' ', a[1], ' ', a[N]);
end.
