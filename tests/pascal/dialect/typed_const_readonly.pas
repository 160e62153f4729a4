program TypedConstReadOnly;
const
  Names: array[1..2] of string = ('a', 'b');
begin
  WriteLn(Names[1]);
  Names[2] := 'c';
end.
