program ForInAndDynamicArrays;
uses SysUtils;
type
  TColor = (clRed, clGreen, clBlue, clWhite);
  TPoint = record
    X, Y: Integer;
  end;
var
  A, B: array of Integer;
  M: array of array of Integer;
  Names: array of string;
  Fixed: array[1..3] of string;
  Pts: array of TPoint;
  P: TPoint;
  Colors: set of TColor;
  C: TColor;
  Ch: Char;
  N, I, J: Integer;
  S: string;
begin
  // Copy of a whole dynamic array is a new array
  SetLength(A, 3);
  A[0] := 1; A[1] := 2; A[2] := 3;
  B := Copy(A);
  B[0] := 100;
  WriteLn(A[0], ' ', B[0], ' ', Length(B));
  B := Copy(A, 1);
  WriteLn(Length(B), ' ', B[0]);
  SetLength(A, 0);
  B := Copy(A);
  WriteLn(Length(B));

  // nested dynamic arrays in one call
  SetLength(M, 3, 4);
  WriteLn(Length(M), ' ', Length(M[0]), ' ', Length(M[2]));
  for I := 0 to 2 do
    for J := 0 to 3 do
      M[I][J] := I * 10 + J;
  WriteLn(M[2][3], ' ', M[1, 2]);
  SetLength(M, 2, 2);
  WriteLn(Length(M), ' ', Length(M[1]), ' ', M[1][1]);

  // for-in over strings, arrays and sets
  S := '';
  for Ch in 'abc' do
    S := S + UpCase(Ch) + '.';
  WriteLn(S);
  N := 0;
  SetLength(A, 4);
  for I := 0 to 3 do
    A[I] := I * I;
  for I in A do
    N := N + I;
  WriteLn('sum ', N);
  SetLength(Names, 2);
  Names[0] := 'x';
  Names[1] := 'y';
  for S in Names do
    Write(S, ';');
  WriteLn;
  Fixed[1] := 'one'; Fixed[2] := 'two'; Fixed[3] := 'three';
  for S in Fixed do
    Write(S, ' ');
  WriteLn;
  Colors := [clBlue, clRed, clWhite];
  for C in Colors do
    Write(Ord(C), ' ');
  WriteLn;
  for Ch in ['z', 'a', 'm'] do
    Write(Ch);
  WriteLn;
  SetLength(Pts, 2);
  Pts[0].X := 1; Pts[1].X := 2;
  N := 0;
  for P in Pts do
    N := N + P.X;
  WriteLn('points ', N);
  // the loop variable is a copy: changing it leaves the array alone
  for I in A do
    if I = 4 then
      Break;
  WriteLn('stopped at ', I, ' ', A[2]);
  S := '';
  for Ch in S do
    WriteLn('never');
  WriteLn('done');
end.
