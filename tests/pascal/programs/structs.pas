program Structs;
type
  TPoint = record
    X, Y: Integer;
    Name: string;
  end;
  TColor = (Red, Green, Blue);
  TDigits = set of 0..9;
  TChars = set of Char;
  TGrid = array[1..3, 1..3] of Integer;
  TPoints = array of TPoint;
  TNames = array[TColor] of string;
var
  p, q: TPoint;
  pts: TPoints;
  grid: TGrid;
  dyn, dyn2: array of Integer;
  names: TNames;
  col: TColor;
  d: TDigits;
  cs: TChars;
  i, j, sum: Integer;
  fixed: array[0..4] of Double;
begin
  p.X := 1; p.Y := 2; p.Name := 'p';
  q := p;
  q.X := 10; q.Name := q.Name + 'q';
  WriteLn(p.X, ' ', p.Y, ' ', p.Name, ' ', q.X, ' ', q.Name);
  with p do
  begin
    X := X + 100;
    Name := 'with';
  end;
  WriteLn(p.X, ' ', p.Name);
  for i := 1 to 3 do
    for j := 1 to 3 do
      grid[i, j] := i * 10 + j;
  sum := 0;
  for i := Low(grid) to High(grid) do
    sum := sum + grid[i][i];
  WriteLn('diag ', sum, ' ', grid[2, 3]);
  SetLength(dyn, 5);
  for i := 0 to High(dyn) do
    dyn[i] := i * i;
  dyn2 := dyn;          { shared reference }
  dyn2[0] := 99;
  WriteLn(Length(dyn), ' ', dyn[0], ' ', dyn[4], ' ', Low(dyn), ' ', High(dyn));
  SetLength(dyn, 7);
  WriteLn(Length(dyn), ' ', dyn[6], ' ', dyn[3]);
  dyn2 := Copy(dyn, 2, 3);
  WriteLn(Length(dyn2), ' ', dyn2[0], ' ', dyn2[2]);
  SetLength(pts, 2);
  pts[0].X := 5; pts[1].Name := 'second';
  pts[1].Y := pts[0].X * 2;
  WriteLn(pts[0].X, ' ', pts[1].Y, ' ', pts[1].Name);
  names[Red] := 'red'; names[Green] := 'green'; names[Blue] := 'blue';
  for col := Red to Blue do
    Write(names[col], ':', Ord(col), ' ');
  WriteLn;
  col := Succ(Red);
  WriteLn(Ord(col), ' ', col = Green, ' ', col > Red, ' ', Ord(High(TColor)));
  d := [1, 3, 5..7];
  Include(d, 9);
  Exclude(d, 3);
  for i := 0 to 9 do
    if i in d then Write(i, ' ');
  WriteLn;
  cs := ['a'..'c'] + ['x'];
  WriteLn('b' in cs, ' ', 'd' in cs, ' ', 'x' in cs, ' ', [1, 2] <= [1, 2, 3], ' ', [1] = [1], ' ', (d * [5, 6, 8]) = [5, 6]);
  d := d - [5];
  WriteLn(5 in d, ' ', 6 in d);
  for i := 0 to 4 do
    fixed[i] := i / 2;
  WriteLn(fixed[3]:0:2, ' ', Length(fixed));
end.
